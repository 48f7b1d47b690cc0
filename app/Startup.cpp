/*
 * Takes the program from its raw arguments to the end of the message loop. Run() passes through
 * stages that can each end it early: the answers without a window, the second parse, then the
 * check for a running instance; forms and store come only after these. A file named at this start
 * and one handed over by a later start both reach the grid through OpenHandedFile.
 */
#include "app/Startup.h"

#include "app/CommandLine.h"
#include "app/SingleInstance.h"
#include "app/StoreChoice.h"
#include "forms/ABOUT.h"
#include "forms/Unit1.h"
#include "platform/sysutils/Exception.h"
#include "platform/shell/ShellApi.h"
#include "platform/vcl/Activation.h"
#include "platform/vcl/Application.h"
#include "store/LendingStore.h"

#include <cstdio>

namespace startup {

void CreateForms()
{
    Application->Initialize();
    Application->MainFormOnTaskBar = true;
    Application->Title = QStringLiteral("Orvane");
    Application->CreateForm(Form1);
    Application->CreateForm(AboutBox);
}

void OpenHandedFile(const QString& path)
{
    if (path.isEmpty())
        Application->BringToFront();
    else if (Form1->MayLoadOverLendingState(path))
        DragDeliverFiles(Form1->StringGrid1, {path.toStdU16String()});
}

int Run(int& argc, char** argv)
{
    if (const std::optional<int> status = AnswerWithoutWindow(argc, argv))
        return *status;
    const QString activationToken = vcl::launchActivationToken();
    TApplication application(argc, argv);
    // Must follow the application object, which has taken Qt's own options out of the list by now.
    const std::optional<CommandLine> commandLine = ParseCommandLine(QCoreApplication::arguments());
    if (!commandLine)
        return 2;
    // start() only queues this start's file until the event loop runs, so OpenHandedFile finds
    // Form1 already created.
    SingleInstance instance(SingleInstance::defaultSocketPath(), OpenHandedFile);
    // The running desk keeps the store it has: a second start may not choose another.
    switch (instance.start(commandLine->file, activationToken, commandLine->store.isEmpty())) {
    case SingleInstance::Role::HandedOver:
        return 0;
    case SingleInstance::Role::AlreadyRunning:
        std::fprintf(stderr, "orvane: --store is refused: an Orvane already runs in this session, with its own store\n");
        return 2;
    case SingleInstance::Role::Running:
        break;
    }
    try {
        CreateForms();
        if (const QString location = ChosenStore(*commandLine); !location.isEmpty())
            Form1->UseStore(std::make_unique<store::LendingStore>(location.toStdString(), DeskName().toStdString()));
        Application->Run();
    } catch (const Exception& exception) {
        Application->ShowException(exception);
    } catch (...) {
        Application->ShowException(Exception(u""));
    }
    // The forms are widgets, so they must go while the application object, a local of this
    // function, still exists.
    delete AboutBox;
    delete Form1;
    return 0;
}

} // namespace startup

#include "app/Startup.h"

#include "app/SingleInstance.h"
#include "forms/ABOUT.h"
#include "forms/Unit1.h"
#include "platform/sysutils/Exception.h"
#include "platform/shell/ShellApi.h"
#include "platform/vcl/Application.h"

#include "store/LendingStore.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>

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

CommandLine ParseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption store(QStringLiteral("store"), QStringLiteral("The lending store."), QStringLiteral("LOCATION"));
    parser.addOption(store);
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The register to open."));
    if (!parser.parse(arguments))
        qWarning("orvane: %s", qPrintable(parser.errorText()));
    const QStringList files = parser.positionalArguments();
    CommandLine line;
    if (!files.isEmpty() && !files.constFirst().isEmpty())
        line.file = QFileInfo(files.constFirst()).absoluteFilePath();
    line.store = parser.value(store);
    return line;
}

QString FileArgument(const QStringList& arguments)
{
    return ParseCommandLine(arguments).file;
}

QString ChosenStore(const CommandLine& commandLine)
{
    if (!commandLine.store.isEmpty())
        return commandLine.store;
    const QString file = QStandardPaths::locate(QStandardPaths::GenericConfigLocation, QStringLiteral("Orvane/orvane.conf"));
    if (file.isEmpty())
        return {};
    // A URI with a comma (several hosts) reads as a list: it is one value all the same.
    return QSettings(file, QSettings::IniFormat).value(QStringLiteral("store")).toStringList().join(QLatin1Char(','));
}

QString DeskName()
{
    return QSysInfo::machineHostName() + QLatin1Char(' ') +
           qEnvironmentVariable("DISPLAY", qEnvironmentVariable("WAYLAND_DISPLAY"));
}

int Run(int& argc, char** argv)
{
    TApplication application(argc, argv);
    const CommandLine commandLine = ParseCommandLine(QCoreApplication::arguments());
    SingleInstance instance(SingleInstance::defaultSocketPath(), OpenHandedFile);
    if (instance.start(commandLine.file) == SingleInstance::Role::HandedOver)
        return 0;
    try {
        CreateForms();
        if (const QString location = ChosenStore(commandLine); !location.isEmpty())
            Form1->UseStore(std::make_unique<store::LendingStore>(location.toStdString(), DeskName().toStdString()));
        Application->Run();
    } catch (const Exception& exception) {
        Application->ShowException(exception);
    } catch (...) {
        Application->ShowException(Exception(u""));
    }
    delete AboutBox;
    delete Form1;
    return 0;
}

} // namespace startup

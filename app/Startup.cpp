#include "app/Startup.h"

#include "forms/ABOUT.h"
#include "forms/Unit1.h"
#include "platform/sysutils/Exception.h"
#include "platform/vcl/Application.h"

namespace startup {

void CreateForms()
{
    Application->Initialize();
    Application->MainFormOnTaskBar = true;
    Application->Title = QStringLiteral("Orvane");
    Application->CreateForm(Form1);
    Application->CreateForm(AboutBox);
}

int Run(int& argc, char** argv)
{
    TApplication application(argc, argv);
    try {
        CreateForms();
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

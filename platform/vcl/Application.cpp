#include "platform/vcl/Application.h"

#include "platform/sheets/server/SpreadsheetServer.h"
#include "platform/sysutils/Exception.h"
#include "platform/vcl/Activation.h"
#include "platform/vcl/Ansi.h"
#include "platform/vcl/Dialogs.h"

#include <QWidget>

TApplication* Application = nullptr;

namespace vcl {

QString exceptionReportText(const QString& message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

} // namespace vcl

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    Application = this;
    // The main form's closing ends the program, not the last window's.
    setQuitOnLastWindowClosed(false);
}

TApplication::~TApplication()
{
    if (Application == this)
        Application = nullptr;
}

void TApplication::Initialize()
{
    // The platform's automation servers: the built-in spreadsheet server stands in for a
    // spreadsheet application.
    sheets::registerSpreadsheetServer();
}

void TApplication::Run()
{
    if (!m_mainForm)
        return;
    m_mainForm->show();
    // Active, with the keyboard focus, from the start: on X without a window manager nothing
    // else gives it, and the first scan would go nowhere.
    m_mainForm->activateWindow();
    exec();
}

bool TApplication::FilterMessage(MSG& msg)
{
    bool handled = false;
    vcl::dispatchEvent(OnMessage, msg, handled);
    return handled;
}

void TApplication::BringToFront(const QString& activationToken)
{
    QWidget* target = activeModalWidget();
    if (!target)
        target = m_mainForm;
    if (!target || !target->isVisible() || !target->isEnabled())
        return;
    vcl::activateWithToken(target, activationToken);
}

int TApplication::MessageBox(const QString& text, const QString& caption, UINT flags)
{
    if ((flags & MB_YESNO) == 0) {
        vcl::showMessage({vcl::MessageKind::Confirm, caption, text, activeWindow()});
        return IDOK;
    }
    const bool yesIsDefault = (flags & MB_DEFBUTTON2) == 0;
    return vcl::askYesNo({vcl::MessageKind::Question, caption, text, activeWindow()}, yesIsDefault) ? IDYES : IDNO;
}

void TApplication::ShowMessage(const QString& text)
{
    vcl::showMessage({vcl::MessageKind::Notice, Title, text, activeWindow()});
}

void TApplication::ShowException(const Exception& exception)
{
    vcl::showMessage({vcl::MessageKind::Error, Title, vcl::exceptionReportText(vcl::fromUtf16(exception.Message())),
                      activeWindow()});
}

namespace vcl {

void reportCurrentException()
{
    try {
        throw;
    } catch (const Exception& exception) {
        Application->ShowException(exception);
    } catch (...) {
        // Not the platform's own: reported as one without a message.
        Application->ShowException(Exception(u""));
    }
}

} // namespace vcl

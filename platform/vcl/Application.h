#pragma once

#include "platform/vcl/Windows.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <QString>

#include <functional>

class Exception;
class QWidget;

// The application object: title, forms, the message loop and its message filter, the
// application's message box and the standard report of an exception.
class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    void Initialize();
    bool MainFormOnTaskBar = false;
    QString Title;

    // The first form created is the main form: closing it ends the program.
    template <typename Form>
    void CreateForm(Form*& reference)
    {
        reference = new Form(this);
        if (!m_mainForm)
            m_mainForm = reference;
        reference->AfterConstruction();
    }
    QWidget* MainForm() const { return m_mainForm; }

    // Shows the main form and dispatches events until it closes.
    void Run();

    // Sees every message the platform routes through the loop before it is dispatched.
    std::function<void(MSG& msg, bool& handled)> OnMessage;
    // Hands a message to the filter; true when the filter handled it.
    bool FilterMessage(MSG& msg);

    // Brings the main window, or the last active window it owns, to the foreground; with a
    // launcher's activation token where another start of the program was given one.
    void BringToFront(const QString& activationToken = {});

    // Modal, captioned, no icon: one OK button (IDOK), or with MB_YESNO the buttons はい(&Y)
    // and いいえ(&N) (IDYES, IDNO), the second the default with MB_DEFBUTTON2.
    int MessageBox(const QString& text, const QString& caption, UINT flags = MB_OK);
    // The plain message dialog, captioned with the title.
    void ShowMessage(const QString& text);
    // The standard report: an error box captioned with the title.
    void ShowException(const Exception& exception);

private:
    QPointer<QWidget> m_mainForm;
};

extern TApplication* Application;

namespace vcl {
// The message with a closing "." unless it ends in "." or a character of lower code.
QString exceptionReportText(const QString& message);

// Reports the exception being handled, as the message loop reports one.
void reportCurrentException();

// Runs an event handler as the message loop does: an exception that escapes it is shown in
// the standard error box and the program goes on. Exceptions never unwind through Qt.
template <typename Handler, typename... Args>
void dispatchEvent(const Handler& handler, Args&&... args)
{
    if (!handler)
        return;
    try {
        handler(std::forward<Args>(args)...);
    } catch (...) {
        reportCurrentException();
    }
}
} // namespace vcl

#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

// Every message box and file dialog of the program goes through here, so that a test can
// answer them without a window coming up.
namespace vcl {

enum class MessageKind {
    Confirm, // the application's message box: caption given, OK only, no icon
    Notice,  // the plain message dialog: captioned with the application title, no icon
    Error,   // the standard exception report: error icon
    Question, // the application's message box with はい(&Y) and いいえ(&N), no icon
};

struct MessageRequest {
    MessageKind kind;
    QString caption;
    QString text;
    QWidget* parent = nullptr;
};

enum class FileDialogKind { Open, Save };

struct FileRequest {
    FileDialogKind kind;
    QString filter;        // in Qt's form, "Excel (*.xlsx *.xls)"
    QString defaultSuffix; // added to a name typed without one
    QString initialName;
    QWidget* parent = nullptr;
};

// Shows a modal box with one OK button and waits until it is closed.
void showMessage(const MessageRequest& request);
// Shows a modal box with the buttons はい(&Y) and いいえ(&N), which the keys Y and N press too;
// Enter presses the default one. True for Yes.
bool askYesNo(const MessageRequest& request, bool yesIsDefault);
// Shows a modal file dialog; no value when the operator cancels.
std::optional<QString> chooseFile(const FileRequest& request);

// True while a message box or file dialog of the program is open, a test's answer included.
bool dialogOpen();

// A test answers the dialogs here instead; pass empty functions to bring the real ones back.
struct DialogSeam {
    // Sees the questions too; their answer then comes from answer, or is the default button.
    std::function<void(const MessageRequest&)> message;
    std::function<std::optional<QString>(const FileRequest&)> file;
    std::function<std::optional<bool>(const MessageRequest&)> answer;
};
void setDialogSeam(DialogSeam seam);

} // namespace vcl

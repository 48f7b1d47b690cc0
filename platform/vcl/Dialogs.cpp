/*
 * Runs the modal boxes and file dialogs, or hands their requests to the functions installed in the
 * seam. Each entry point first remembers the focus and counts itself as open, then either returns
 * the seam's result or builds a Qt dialog and blocks until it closes. The seam and the count are
 * function-local statics shared by all calls, without locking.
 */
#include "platform/vcl/Dialogs.h"

#include "platform/vcl/AlertSound.h"
#include "platform/vcl/Focus.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>

namespace vcl {
namespace {

DialogSeam& seam()
{
    static DialogSeam installed;
    return installed;
}

int& openDialogs()
{
    // A count rather than a flag: with a second dialog opened over the first it goes 1, 2, 1, so
    // dialogOpen stays true until the outer one closes.
    static int count = 0;
    return count;
}

// Counts a box or dialog as open for as long as it runs.
class OpenDialog {
public:
    OpenDialog() { ++openDialogs(); }
    ~OpenDialog() { --openDialogs(); }
    OpenDialog(const OpenDialog&) = delete;
    OpenDialog& operator=(const OpenDialog&) = delete;
};

QMessageBox::Icon iconFor(MessageKind kind)
{
    return kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon;
}

void runBox(QMessageBox& box, MessageKind kind)
{
    box.setObjectName(QStringLiteral("MessageBox"));
    // Qt would otherwise guess the format, and a text holding tags such as "<b>" could be shown as
    // rich text.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    // Heard as it appears: the operator looks at the student, not at the screen.
    soundAlert(kind);
    box.exec();
}

} // namespace

void setDialogSeam(DialogSeam replacement)
{
    seam() = std::move(replacement);
}

bool dialogOpen()
{
    return openDialogs() > 0;
}

void showMessage(const MessageRequest& request)
{
    // Must come before the box, which takes the focus when shown. Locals are destroyed in reverse
    // order: the box goes first, then the count drops, then the focus returns.
    const FocusReturn focusReturn;
    const OpenDialog open;
    if (seam().message) {
        seam().message(request);
        return;
    }
    QMessageBox box(iconFor(request.kind), request.caption, request.text, QMessageBox::Ok, request.parent);
    runBox(box, request.kind);
}

bool askYesNo(const MessageRequest& request, bool yesIsDefault)
{
    const FocusReturn focusReturn;
    const OpenDialog open;
    if (seam().message) {
        seam().message(request);
        const std::optional<bool> answer = seam().answer ? seam().answer(request) : std::nullopt;
        // Without an answer function, or when it gives no value, the default button counts as
        // pressed: yesIsDefault false gives false.
        return answer.value_or(yesIsDefault);
    }
    QMessageBox box(QMessageBox::NoIcon, request.caption, request.text, QMessageBox::NoButton, request.parent);
    QPushButton* yes = box.addButton(QStringLiteral("はい(&Y)"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("いいえ(&N)"), QMessageBox::NoRole);
    box.setDefaultButton(yesIsDefault ? yes : no);
    // Escape and the title bar's close button count as No, even where Yes is the default.
    box.setEscapeButton(no);
    runBox(box, request.kind);
    return box.clickedButton() == yes;
}

std::optional<QString> chooseFile(const FileRequest& request)
{
    const FocusReturn focusReturn;
    const OpenDialog open;
    if (seam().file)
        return seam().file(request);
    QFileDialog dialog(request.parent);
    dialog.setObjectName(request.kind == FileDialogKind::Open ? QStringLiteral("OpenFileDialog")
                                                              : QStringLiteral("SaveFileDialog"));
    // Qt's own dialog behaves the same on every desktop and under a bare X server.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(request.filter);
    // A file type reads as its caption alone ("csv"), without Qt's list of its patterns.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    if (request.kind == FileDialogKind::Open) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // The path of an existing file comes back like a new one, with no question from the
        // dialog.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        // With the suffix "csv", a typed "report" comes back as "report.csv".
        dialog.setDefaultSuffix(request.defaultSuffix);
    }
    if (!request.initialName.isEmpty())
        dialog.selectFile(request.initialName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace vcl

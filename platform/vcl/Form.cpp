#include "platform/vcl/Form.h"

#include "platform/vcl/Application.h"
#include "platform/vcl/Focus.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QScreen>

TForm::TForm(TApplication*) : QMainWindow(nullptr), m_client(new QWidget(this))
{
    m_client->setObjectName(QStringLiteral("ClientArea"));
    setCentralWidget(m_client);
}

void TForm::SetClientSize(int width, int height)
{
    const int menuHeight = menuWidget() ? menuWidget()->sizeHint().height() : 0;
    resize(width, height + menuHeight);
}

void TForm::SetColor(TColor color)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, vcl::toQColor(color));
    setPalette(palette);
}

void TForm::AfterConstruction()
{
    if (OnCreate)
        OnCreate(this);
}

void TForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!event->spontaneous())
        vcl::dispatchEvent(OnShow, this);
}

void TForm::notifyResize()
{
    m_lastOuterSize = frameGeometry().size();
    vcl::dispatchEvent(OnResize, this);
}

void TForm::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    notifyResize();
}

void TForm::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    // The window system reports the frame only once the window is mapped: the outer size
    // changes then without a resize of the window itself.
    if (frameGeometry().size() != m_lastOuterSize)
        notifyResize();
}

void TForm::closeEvent(QCloseEvent* event)
{
    if (OnCloseQuery) {
        bool canClose = true;
        OnCloseQuery(this, canClose);
        if (!canClose) {
            event->ignore();
            return;
        }
    }
    QMainWindow::closeEvent(event);
    if (event->isAccepted() && Application && Application->MainForm() == this)
        Application->quit();
}

// The main form, created first, is the dialog's window parent: a window manager keeps the
// dialog above it and treats the two as one (a minimise takes both). The fixed size and the
// missing buttons leave it nothing to maximise.
TModalForm::TModalForm(TApplication* owner) : QDialog(owner ? owner->MainForm() : nullptr)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
}

int TModalForm::ShowModal()
{
    const vcl::FocusReturn focusReturn;
    return exec() == QDialog::Accepted ? mrOk : mrCancel;
}

void TModalForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TModalForm::showEvent(QShowEvent* event)
{
    // Centred the first time; afterwards it comes back where it was closed.
    if (!m_placed) {
        m_placed = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QDialog::showEvent(event);
}

#pragma once

#include "platform/vcl/Controls.h"

#include <QDialog>
#include <QMainWindow>

class TApplication;

// Asked before the form closes; setting CanClose to false keeps it open.
using TCloseQueryEvent = std::function<void(QObject* sender, bool& CanClose)>;

// A main window form. The design sizes the client area; Qt counts the menu bar inside the
// window, so the client area is the central widget below it.
class TForm : public QMainWindow {
public:
    explicit TForm(TApplication* owner);

    QWidget* Client() const { return m_client; }
    void SetClientSize(int width, int height);
    void SetColor(TColor color);
    // Outer size, frame included where the window system reports one.
    int Width() const { return frameGeometry().width(); }
    int Height() const { return frameGeometry().height(); }

    // Runs OnCreate once the whole form is constructed; the application calls it.
    void AfterConstruction();

    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TNotifyEvent OnResize;
    TCloseQueryEvent OnCloseQuery;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void notifyResize();

    QWidget* m_client;
    QSize m_lastOuterSize;
};

// A dialog form shown modally: a fixed dialog frame, transient for the main form, closed by
// its buttons or the title bar's close button; Escape does not close it.
class TModalForm : public QDialog {
public:
    explicit TModalForm(TApplication* owner);
    void SetClientSize(int width, int height) { setFixedSize(width, height); }
    void AfterConstruction() {}
    int ShowModal();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_placed = false;
};

inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;

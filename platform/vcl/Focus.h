#pragma once

#include <QPointer>
#include <QWidget>

namespace vcl {

// Held while a modal box or dialog is open: when it closes, the window that was active is
// activated again and the widget that had the focus gets it back. A window manager may do
// this by itself; without one (a kiosk) nothing else would, and later keys would go nowhere.
class FocusReturn {
public:
    FocusReturn();
    ~FocusReturn();
    FocusReturn(const FocusReturn&) = delete;
    FocusReturn& operator=(const FocusReturn&) = delete;

private:
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_widget;
};

} // namespace vcl

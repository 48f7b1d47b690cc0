#include "platform/vcl/Focus.h"

#include "platform/vcl/Application.h"

namespace vcl {

FocusReturn::FocusReturn() : m_window(QApplication::activeWindow()), m_widget(QApplication::focusWidget())
{
    if (!m_window && Application)
        m_window = Application->MainForm();
}

FocusReturn::~FocusReturn()
{
    if (m_window && m_window->isVisible())
        m_window->activateWindow();
    // Remembered by its window while that is not active yet, and taken when it is.
    if (m_widget && m_widget->window() == m_window)
        m_widget->setFocus(Qt::ActiveWindowFocusReason);
}

} // namespace vcl

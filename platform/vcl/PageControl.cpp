#include "platform/vcl/PageControl.h"

#include "platform/vcl/Application.h"

#include <QEvent>
#include <QScopedValueRollback>
#include <QTabBar>

TPageControl::TPageControl(QWidget* parent, const QString& name) : QTabWidget(parent)
{
    setObjectName(name);
    connect(this, &QTabWidget::currentChanged, this, [this] {
        if (!m_selectingByCode)
            vcl::dispatchEvent(OnChange, this);
    });
    tabBar()->installEventFilter(this);
}

bool TPageControl::eventFilter(QObject* watched, QEvent* event)
{
    // A wheel turned over the tabs would switch them, and the desk's reset would wipe the
    // result the operator is reading.
    if (watched == tabBar() && event->type() == QEvent::Wheel)
        return true;
    return QTabWidget::eventFilter(watched, event);
}

TTabSheet* TPageControl::AddPage(const QString& caption, const QString& name)
{
    // Selecting the first page added happens by code too.
    QScopedValueRollback guard(m_selectingByCode, true);
    auto* page = new TTabSheet(this, name);
    addTab(page, caption);
    return page;
}

void TPageControl::SetActivePageIndex(int index)
{
    QScopedValueRollback guard(m_selectingByCode, true);
    setCurrentIndex(index);
}

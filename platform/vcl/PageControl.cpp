#include "platform/vcl/PageControl.h"

#include "platform/vcl/Application.h"

#include <QScopedValueRollback>

TPageControl::TPageControl(QWidget* parent, const QString& name) : QTabWidget(parent)
{
    setObjectName(name);
    connect(this, &QTabWidget::currentChanged, this, [this] {
        if (!m_selectingByCode)
            vcl::dispatchEvent(OnChange, this);
    });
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

#pragma once

#include "platform/vcl/Controls.h"

#include <QTabWidget>

// A page of a page control.
class TTabSheet : public QWidget {
public:
    TTabSheet(QWidget* parent, const QString& name) : QWidget(parent) { setObjectName(name); }
};

// Tabs selected by the operator (a click or the keyboard) run OnChange; a tab selected by
// program code does not. The mouse wheel selects nothing.
class TPageControl : public QTabWidget {
public:
    TPageControl(QWidget* parent, const QString& name);

    TTabSheet* AddPage(const QString& caption, const QString& name);
    int ActivePageIndex() const { return currentIndex(); }
    void SetActivePageIndex(int index);

    TNotifyEvent OnChange;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_selectingByCode = false;
};

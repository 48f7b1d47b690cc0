#pragma once

#include "platform/vcl/Controls.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

// A menu item: a command, or the title of a menu whose items it holds. "&" marks the access key.
class TMenuItem : public QAction {
public:
    TMenuItem(QObject* parent, const QString& caption, const QString& name);

    // Makes this item a menu title and adds a command to its menu.
    TMenuItem* Add(const QString& caption, const QString& name);
    QMenu* Menu() const { return m_menu; }

    TNotifyEvent OnClick;

private:
    QMenu* m_menu = nullptr;
};

class TMainMenu : public QMenuBar {
public:
    TMainMenu(QWidget* parent, const QString& name);
    TMenuItem* Add(const QString& caption, const QString& name);
};

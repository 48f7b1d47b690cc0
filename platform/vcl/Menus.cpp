/*
 * Builds menus out of Qt actions: triggering an item runs its OnClick through vcl::dispatchEvent,
 * and an item given children becomes the title of a submenu.
 */
#include "platform/vcl/Menus.h"

#include "platform/vcl/Application.h"

TMenuItem::TMenuItem(QObject* parent, const QString& caption, const QString& name) : QAction(caption, parent)
{
    setObjectName(name);
    connect(this, &QAction::triggered, this, [this] { vcl::dispatchEvent(OnClick, this); });
}

TMenuItem* TMenuItem::Add(const QString& caption, const QString& name)
{
    // Created at the first Add and reused by later ones; its object name comes from the item's, so
    // "File" gives "FileMenu".
    if (!m_menu) {
        m_menu = new QMenu(text(), qobject_cast<QWidget*>(parent()));
        m_menu->setObjectName(objectName() + QStringLiteral("Menu"));
        setMenu(m_menu);
    }
    auto* item = new TMenuItem(m_menu, caption, name);
    m_menu->addAction(item);
    return item;
}

TMainMenu::TMainMenu(QWidget* parent, const QString& name) : QMenuBar(parent)
{
    setObjectName(name);
}

TMenuItem* TMainMenu::Add(const QString& caption, const QString& name)
{
    auto* item = new TMenuItem(this, caption, name);
    addAction(item);
    return item;
}

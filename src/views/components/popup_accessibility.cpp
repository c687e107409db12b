#include "views/components/popup_accessibility.h"

#include "views/components/mnemonic.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

namespace vorla {

namespace {

// A menu that a menu bar or another menu leads to is reached through that one already.
bool isReachedThroughOwner(const QMenu *menu)
{
    for (QObject *object : menu->menuAction()->associatedObjects()) {
        if (qobject_cast<QMenu *>(object) || qobject_cast<QMenuBar *>(object))
            return true;
    }
    return false;
}

QList<QMenu *> openPopupMenus()
{
    QList<QMenu *> menus;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        auto *menu = qobject_cast<QMenu *>(window);
        if (menu && menu->isVisible() && !isReachedThroughOwner(menu))
            menus.append(menu);
    }
    return menus;
}

// The application's windows, followed by its open popup menus.
class ApplicationAccessible : public QAccessibleApplication
{
public:
    int childCount() const override
    {
        return QAccessibleApplication::childCount() + int(openPopupMenus().size());
    }

    QAccessibleInterface *child(int index) const override
    {
        const int windows = QAccessibleApplication::childCount();
        if (index < windows)
            return QAccessibleApplication::child(index);
        const QList<QMenu *> menus = openPopupMenus();
        const int menu = index - windows;
        return menu < menus.size() ? QAccessible::queryAccessibleInterface(menus.at(menu))
                                   : nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const int window = QAccessibleApplication::indexOfChild(child);
        if (window >= 0 || !child)
            return window;
        const int menu = int(openPopupMenus().indexOf(qobject_cast<QMenu *>(child->object())));
        return menu < 0 ? -1 : QAccessibleApplication::childCount() + menu;
    }
};

// A button that opens a menu. Qt's own interface opens the menu inside the bridge's call and
// so answers the screen reader only once the menu has closed (and never opens the menu of a
// button that opens it on press); here the menu opens after the answer.
class MenuButtonAccessible : public QAccessibleWidget
{
public:
    explicit MenuButtonAccessible(QAbstractButton *button)
        : QAccessibleWidget(button, QAccessible::ButtonMenu)
    { }

    QString text(QAccessible::Text t) const override
    {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty())
            text = withoutMnemonic(button()->text());
        return text;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.hasPopup = true;
        state.pressed = button()->isDown();
        return state;
    }

    QStringList actionNames() const override
    {
        // A split button's press does its own command; the others' press opens the menu.
        if (isSplit())
            return { pressAction(), showMenuAction() };
        return { showMenuAction() };
    }

    void doAction(const QString &name) override
    {
        if (!button()->isEnabled())
            return;
        if (name == pressAction() && isSplit())
            QMetaObject::invokeMethod(button(), &QAbstractButton::click, Qt::QueuedConnection);
        else if (name == pressAction() || name == showMenuAction())
            QMetaObject::invokeMethod(
                button(), [b = button()] { showMenu(b); }, Qt::QueuedConnection);
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QAbstractButton *button() const { return static_cast<QAbstractButton *>(widget()); }

    bool isSplit() const
    {
        const auto *tool = qobject_cast<const QToolButton *>(button());
        return tool && tool->popupMode() == QToolButton::MenuButtonPopup;
    }

    static void showMenu(QAbstractButton *button)
    {
        if (auto *tool = qobject_cast<QToolButton *>(button))
            tool->showMenu();
        else if (auto *push = qobject_cast<QPushButton *>(button))
            push->showMenu();
    }
};

QAccessibleInterface *popupFactory(const QString &className, QObject *object)
{
    if (!object)
        return nullptr;
    if (object == qApp && className == QLatin1String("QApplication"))
        return new ApplicationAccessible;
    if (className == QLatin1String("QToolButton") || className == QLatin1String("QPushButton")) {
        if (auto *tool = qobject_cast<QToolButton *>(object); tool && tool->menu())
            return new MenuButtonAccessible(tool);
        if (auto *push = qobject_cast<QPushButton *>(object); push && push->menu())
            return new MenuButtonAccessible(push);
    }
    return nullptr;
}

bool hasMenu(QObject *object)
{
    if (auto *tool = qobject_cast<QToolButton *>(object))
        return tool->menu();
    if (auto *push = qobject_cast<QPushButton *>(object))
        return push->menu();
    return false;
}

// Qt keeps one accessible item per action, made for the first menu or menu bar that listed
// it. In another menu holding the same action, that item reads as the first menu's: hidden
// while that one is, and at its place. A menu that shows has its actions' items made anew
// for it, and so does one made again for actions that outlived the last one.
void adoptMenuItems(QMenu *menu)
{
    const QList<QAction *> actions = menu->actions();
    for (QAction *action : actions) {
        QAccessibleInterface *item = QAccessible::queryAccessibleInterface(action);
        if (!item)
            continue;
        const QAccessibleInterface *owner = item->parent();
        if (!owner || owner->object() != menu)
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(item));
    }
}

class AccessibleObjectWatcher : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *menu = qobject_cast<QMenu *>(object))
                adoptMenuItems(menu);
        } else if (event->type() == QEvent::Polish && hasMenu(object)) {
            // A button gets its menu after it is made, when the bridge may already hold
            // Qt's own interface for it; before the button is first shown, that one is
            // dropped for ours.
            QAccessibleInterface *made = QAccessible::queryAccessibleInterface(object);
            if (made && !dynamic_cast<MenuButtonAccessible *>(made))
                QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
        }
        return false;
    }
};

} // namespace

void installPopupAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(popupFactory);
        qApp->installEventFilter(new AccessibleObjectWatcher(qApp));
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace vorla

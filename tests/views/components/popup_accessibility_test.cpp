/*
 * Checks how buttons with menus appear to assistive technology. A split QToolButton must offer
 * press and show-menu actions, a push button with a menu must offer show-menu only, and a plain
 * button must keep its toolkit role. An opened menu must appear under the application element
 * while open and leave it once closed. Menus that share actions, or are made anew each time, must
 * each read their own items, with geometry, parent, index and checked state matching the menu.
 */
#include "views/components/popup_accessibility.h"

#include <QAccessible>
#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace vorla;

namespace {

// open becomes true once the poll sees the menu; applicationChildren holds the names of the
// application's accessible children, with "-" for a null one; items holds the menu element's
// children.
struct Opened
{
    bool open = false;
    QStringList applicationChildren;
    QStringList items;
};

// Presses `action` of the button's interface, then, once the menu is open, notes what the
// application lists and closes the menu.
Opened openThroughAccessibility(QAbstractButton *button, QMenu *menu, const QString &action)
{
    Opened opened;
    // Polls every 10 ms because the menu opens only after doAction has returned.
    QTimer poll;
    poll.setInterval(10);
    // Using the menu as the context object ties the lambda's connection to the menu's lifetime.
    QObject::connect(&poll, &QTimer::timeout, menu, [&] {
        if (!menu->isVisible())
            return;
        opened.open = true;
        QAccessibleInterface *app = QAccessible::queryAccessibleInterface(qApp);
        for (int i = 0; i < app->childCount(); ++i) {
            QAccessibleInterface *child = app->child(i);
            opened.applicationChildren.append(child ? child->text(QAccessible::Name) : u"-"_s);
            // While open, the menu must be a direct child of the application element, and
            // indexOfChild must agree with the position it was found at.
            if (child && child->object() == menu) {
                EXPECT_EQ(app->indexOfChild(child), i);
                for (int j = 0; j < child->childCount(); ++j)
                    opened.items.append(child->child(j)->text(QAccessible::Name));
            }
        }
        // Closing from inside the poll lets the wait below end once the menu has been seen open
        // and shut again.
        menu->close();
    });
    poll.start();
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(button);
    iface->actionInterface()->doAction(action);
    // The screen reader is answered before the menu opens.
    EXPECT_FALSE(menu->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened.open && !menu->isVisible(); }, 5000));
    return opened;
}

} // namespace

TEST(PopupAccessibility, ButtonMenusOpenForScreenReadersAndAreInTheTreeWhileOpen)
{
    QWidget window;
    window.setWindowTitle(u"Window"_s);
    auto *layout = new QVBoxLayout(&window);
    auto *split = new QToolButton(&window);
    split->setText(u"Add Record"_s);
    split->setPopupMode(QToolButton::MenuButtonPopup);
    // The bridge makes a button's interface as soon as it is named, before it has a menu.
    ASSERT_NE(QAccessible::queryAccessibleInterface(split), nullptr);
    auto *addMenu = new QMenu(split);
    addMenu->addAction(u"Scan Barcode"_s);
    addMenu->addAction(u"Search"_s);
    split->setMenu(addMenu);
    // The ampersand marks a mnemonic, which the accessible name below must leave out.
    auto *clear = new QPushButton(u"&Clear"_s, &window);
    auto *clearMenu = new QMenu(clear);
    clearMenu->addAction(u"Clear Everything"_s);
    clear->setMenu(clearMenu);
    auto *plain = new QPushButton(u"Close"_s, &window);
    for (QWidget *widget : { static_cast<QWidget *>(split), static_cast<QWidget *>(clear),
             static_cast<QWidget *>(plain) })
        layout->addWidget(widget);
    window.show();
    int clicks = 0;
    QObject::connect(split, &QToolButton::clicked, [&clicks] { ++clicks; });

    QAccessibleInterface *splitFace = QAccessible::queryAccessibleInterface(split);
    EXPECT_EQ(splitFace->role(), QAccessible::ButtonMenu);
    EXPECT_EQ(splitFace->text(QAccessible::Name), u"Add Record"_s);
    EXPECT_TRUE(splitFace->state().hasPopup);
    // The split button lists press before show-menu; the push button with a menu lists show-menu
    // alone.
    EXPECT_EQ(splitFace->actionInterface()->actionNames(),
        (QStringList { QAccessibleActionInterface::pressAction(),
            QAccessibleActionInterface::showMenuAction() }));
    QAccessibleInterface *clearFace = QAccessible::queryAccessibleInterface(clear);
    EXPECT_EQ(clearFace->text(QAccessible::Name), u"Clear"_s);
    EXPECT_EQ(clearFace->actionInterface()->actionNames(),
        QStringList { QAccessibleActionInterface::showMenuAction() });
    // A button without a menu keeps the toolkit's own interface.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(plain)->role(), QAccessible::Button);

    const Opened add
        = openThroughAccessibility(split, addMenu, QAccessibleActionInterface::showMenuAction());
    EXPECT_TRUE(add.open);
    EXPECT_EQ(add.items, (QStringList { u"Scan Barcode"_s, u"Search"_s }));
    EXPECT_TRUE(add.applicationChildren.contains(u"Window"_s));
    // Showing the menu must not emit clicked.
    EXPECT_EQ(clicks, 0);

    const Opened cleared
        = openThroughAccessibility(clear, clearMenu, QAccessibleActionInterface::showMenuAction());
    EXPECT_EQ(cleared.items, QStringList { u"Clear Everything"_s });

    // Closed menus leave the tree; the split button's press does its own command.
    QAccessibleInterface *app = QAccessible::queryAccessibleInterface(qApp);
    // Both menus are closed by now, so no application child may be a QMenu.
    for (int i = 0; i < app->childCount(); ++i)
        EXPECT_FALSE(qobject_cast<QMenu *>(app->child(i)->object()));
    splitFace->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Waits because the click may arrive after doAction returns.
    EXPECT_TRUE(QTest::qWaitFor([&clicks] { return clicks == 1; }, 2000));
}

namespace {

// What a screen reader reads of each item of an open menu, checked against the menu itself.
void expectItemsReadAsTheMenus(QMenu &menu)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&menu);
    ASSERT_NE(face, nullptr);
    const QList<QAction *> actions = menu.actions();
    ASSERT_EQ(face->childCount(), actions.size());
    // The menu's rectangle in global coordinates; each item's rect must equal its action geometry
    // moved by this corner and lie inside it.
    const QRect box(menu.mapToGlobal(QPoint(0, 0)), menu.size());
    for (int i = 0; i < face->childCount(); ++i) {
        QAccessibleInterface *item = face->child(i);
        ASSERT_NE(item, nullptr);
        QAction *action = actions.at(i);
        SCOPED_TRACE(action->text().toStdString());
        EXPECT_TRUE(item->isValid());
        EXPECT_EQ(item->object(), action);
        ASSERT_NE(item->parent(), nullptr);
        EXPECT_EQ(item->parent()->object(), &menu);
        // indexOfChild must give back the position each item was read from.
        EXPECT_EQ(face->indexOfChild(item), i);
        EXPECT_FALSE(item->state().invisible);
        // The item's checked state must follow the action it stands for.
        EXPECT_EQ(item->state().checked, action->isChecked());
        const QRect place = item->rect();
        EXPECT_EQ(place, menu.actionGeometry(action).translated(box.topLeft()));
        EXPECT_TRUE(box.contains(place));
    }
}

} // namespace

// The toolbar's Sort menu and View > Sort By hold the same actions; Qt made one item per
// action, for whichever menu listed it first.
TEST(PopupAccessibility, MenusSharingActionsEachReadTheirOwnItems)
{
    // Runs with each menu queried first, so neither menu's items may depend on which was read
    // first.
    for (const bool barMenuFirst : { true, false }) {
        SCOPED_TRACE(barMenuFirst ? "menu bar's menu read first" : "button's menu read first");
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *bar = new QMenuBar(&window);
        layout->setMenuBar(bar);
        QMenu *view = bar->addMenu(u"View"_s);
        QMenu *sortBy = view->addMenu(u"Sort By"_s);
        auto *button = new QToolButton(&window);
        button->setText(u"Sort"_s);
        auto *sort = new QMenu(button);
        button->setMenu(sort);
        layout->addWidget(button);
        // The group makes the three checkable actions exclusive, and both menus list the same
        // action objects.
        auto *keys = new QActionGroup(&window);
        sort->addSection(u"Sort By"_s);
        for (const QString &key : { u"Artist"_s, u"Title"_s, u"Year"_s }) {
            QAction *action = keys->addAction(key);
            action->setCheckable(true);
            sortBy->addAction(action);
            sort->addAction(action);
        }
        keys->actions().at(1)->setChecked(true);
        window.show();

        // A screen reader walks the menus it can reach, open or not.
        QMenu *first = barMenuFirst ? sortBy : sort;
        QAccessibleInterface *firstFace = QAccessible::queryAccessibleInterface(first);
        // Reading every child of the first menu creates its item interfaces before any menu opens.
        for (int i = 0; i < firstFace->childCount(); ++i)
            ASSERT_NE(firstFace->child(i), nullptr);

        // sort is opened before and after sortBy, so its items must still read as its own after
        // the other menu has been read.
        for (QMenu *menu : { sort, sortBy, sort }) {
            menu->popup(window.mapToGlobal(QPoint(menu == sort ? 10 : 200, 40)));
            ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
            expectItemsReadAsTheMenus(*menu);
            // Checks Year in sort and Artist in sortBy while the menu is open; the second call
            // needs the checked states to follow.
            keys->actions().at(menu == sort ? 2 : 0)->setChecked(true);
            expectItemsReadAsTheMenus(*menu);
            menu->close();
        }
    }
}

// A context menu is made anew each time it opens; the actions it lists may live on.
TEST(PopupAccessibility, AMenuMadeAgainReadsTheActionsItLists)
{
    QWidget window;
    window.show();
    // The actions outlive each menu, which is destroyed at the end of its loop pass.
    QAction edit(u"Edit…"_s);
    QAction remove(u"Delete…"_s);
    // The second opening reads the same actions through a new menu after the first menu is gone.
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        QMenu menu(&window);
        menu.addActions({ &edit, &remove });
        menu.popup(window.mapToGlobal(QPoint(10, 10)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
        expectItemsReadAsTheMenus(menu);
        menu.close();
    }
}

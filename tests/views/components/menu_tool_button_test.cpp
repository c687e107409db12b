/*
 * Checks which keys MenuToolButton treats as a click and which open its menu. Each case builds a
 * fresh ButtonFixture: an active window with a focused button and a two-item menu. It then
 * compares the clicked count with the menu items that menuOpenedBy reports.
 */
#include "views/components/menu_tool_button.h"

#include "views/menu_probe.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vorla;
using namespace vorla::test;

namespace {

// Built anew for each case, so a menu opened by one key cannot carry over into the next.
struct ButtonFixture
{
    QWidget window;
    MenuToolButton *button = new MenuToolButton(&window);
    QMenu *menu = new QMenu(button);

    ButtonFixture()
    {
        menu->addAction(QStringLiteral("One"));
        menu->addAction(QStringLiteral("Two"));
        button->setText(QStringLiteral("Add"));
        button->setMenu(menu);
        (new QVBoxLayout(&window))->addWidget(button);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        // Focus is set only after the window is active, so the key presses reach the button.
        button->setFocus();
    }
};

} // namespace

TEST(MenuToolButton, KeysClickItOrOpenItsMenu)
{
    const QStringList items { QStringLiteral("One"), QStringLiteral("Two") };
    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool clicks;
        bool opensMenu;
    } cases[] = {
        { Qt::Key_Space, {}, true, false },
        { Qt::Key_Return, {}, true, false },
        { Qt::Key_Enter, Qt::KeypadModifier, true, false },
        { Qt::Key_Down, Qt::AltModifier, false, true },
        { Qt::Key_F4, {}, false, true },
        { Qt::Key_F10, Qt::ShiftModifier, false, true },
        // Neither: a plain arrow, and the window's own close keys.
        { Qt::Key_Down, {}, false, false },
        { Qt::Key_F4, Qt::AltModifier, false, false },
        { Qt::Key_Return, Qt::ControlModifier, false, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QKeySequence(c.key | c.modifiers).toString().toStdString());
        ButtonFixture f;
        QSignalSpy clicked(f.button, &QToolButton::clicked);
        const QStringList shown
            = menuOpenedBy([&] { QTest::keyClick(f.button, c.key, c.modifiers); });
        // Each key must either click, open the menu, or do neither, never both.
        EXPECT_EQ(clicked.count(), c.clicks ? 1 : 0);
        EXPECT_EQ(shown, c.opensMenu ? items : QStringList());
    }
}

TEST(MenuToolButton, TheMenuKeyOpensTheMenu)
{
    ButtonFixture f;
    QSignalSpy clicked(f.button, &QToolButton::clicked);
    // The menu key must open the menu without a click, like Alt+Down and F4.
    const QStringList shown = menuOpenedBy([&] { pressMenuKey(f.button); });
    EXPECT_EQ(shown, (QStringList { QStringLiteral("One"), QStringLiteral("Two") }));
    EXPECT_EQ(clicked.count(), 0);
}

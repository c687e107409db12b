/*
 * A split tool button whose click and menu are both keyboard reachable: Return and Enter click it,
 * menu keys and keyboard context menu requests open its menu, and every other key goes to
 * QToolButton.
 */
#include "views/components/menu_tool_button.h"

#include "views/components/menu_keys.h"

#include <QContextMenuEvent>
#include <QKeyEvent>

namespace vorla {

MenuToolButton::MenuToolButton(QWidget *parent)
    : QToolButton(parent)
{
    // The arrow part opens the menu while the main part clicks.
    setPopupMode(QToolButton::MenuButtonPopup);
}

void MenuToolButton::keyPressEvent(QKeyEvent *event)
{
    if (menu() && opensButtonMenu(*event)) {
        showMenu();
        return;
    }
    // Keypad Enter carries the keypad modifier, which is masked off so it still counts as plain.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        click();
        return;
    }
    QToolButton::keyPressEvent(event);
}

void MenuToolButton::contextMenuEvent(QContextMenuEvent *event)
{
    if (event->reason() == QContextMenuEvent::Keyboard && menu()) {
        showMenu();
        return;
    }
    QToolButton::contextMenuEvent(event);
}

} // namespace vorla

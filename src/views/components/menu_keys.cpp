/*
 * Recognises the key combinations that open menus and sends a widget the same context menu request
 * the Menu key would. Every modifier check goes through held(), so a key that also carries the
 * keypad modifier matches the same way as without it.
 */
#include "views/components/menu_keys.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>

namespace vorla {

namespace {

// Keypad keys carry their own modifier; it changes nothing here.
Qt::KeyboardModifiers held(const QKeyEvent &event)
{
    return event.modifiers() & ~Qt::KeypadModifier;
}

} // namespace

bool isContextMenuKey(const QKeyEvent &event)
{
    // The match is exact, so Ctrl+Shift+F10 is not a context menu key.
    return event.key() == Qt::Key_F10 && held(event) == Qt::ShiftModifier;
}

bool opensButtonMenu(const QKeyEvent &event)
{
    return (event.key() == Qt::Key_Down && held(event) == Qt::AltModifier)
        || (event.key() == Qt::Key_F4 && held(event) == Qt::NoModifier) || isContextMenuKey(event);
}

void requestKeyboardContextMenu(QWidget *widget)
{
    QPoint pos = widget->rect().center();
    // The widget's centre is the fallback; an item view with no current index gets an invalid
    // visual rect and keeps it.
    if (const auto *view = qobject_cast<const QAbstractItemView *>(widget)) {
        // visualRect is in viewport coordinates, hence the mapping to the view itself.
        const QRect item = view->visualRect(view->currentIndex());
        if (item.isValid())
            pos = view->viewport()->mapTo(widget, item.center());
    }
    QContextMenuEvent event(QContextMenuEvent::Keyboard, pos, widget->mapToGlobal(pos),
        QApplication::keyboardModifiers());
    QApplication::sendEvent(widget, &event);
}

} // namespace vorla

// The keys that open menus from the keyboard, beside the Menu key, which the window system
// already turns into a context menu request for the focused widget.
#pragma once

class QKeyEvent;
class QWidget;

namespace vorla {

// Shift+F10, the other context menu key.
bool isContextMenuKey(const QKeyEvent &event);
// Alt+Down and F4, which open a drop-down list, and Shift+F10: they open a button's menu.
bool opensButtonMenu(const QKeyEvent &event);
// Asks `widget` for its context menu the way the Menu key does; an item view gets it at its
// current item.
void requestKeyboardContextMenu(QWidget *widget);

} // namespace vorla

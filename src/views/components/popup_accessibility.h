// Open popup menus (context menus, the menus of buttons) in the accessibility tree, with
// items that read as their own, and buttons whose menus a screen reader can open. Qt lists
// only ordinary windows as the application's children, so a menu that no menu bar or parent
// menu leads to would be out of a screen reader's reach while it is open; and it reads an
// action that two menus share as an item of whichever menu showed it first.
#pragma once

namespace vorla {

// Call right after the application object is made: before the widgets' own factory would
// answer for buttons, and before the bridge first asks for the application.
void installPopupAccessibility();

} // namespace vorla

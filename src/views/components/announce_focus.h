// Telling assistive technology where the keyboard focus is. Qt reports the focus only when it
// moves from widget to widget, so a focus handed back by a closing menu goes unheard and a
// screen reader goes on reporting the menu.
#pragma once

class QWidget;

namespace vorla {

// The child of `widget`'s accessible element that has the focus: an item view's current
// item, or -1 for the widget itself.
int focusedAccessibleChild(QWidget *widget);
// Reports `widget` as focused; an item view reports its current item.
void announceFocus(QWidget *widget);

} // namespace vorla

// Pickers and date fields inside a scrolling form: the mouse wheel scrolls the form unless the
// field has the keyboard focus, so scrolling past a grade or a date never changes it.
#pragma once

class QWidget;

namespace vorla {

// The widget takes the focus by click or Tab only, and the wheel only while it has the focus;
// otherwise the wheel goes on to the widgets around it.
void takeWheelOnlyWhenFocused(QWidget *widget);

} // namespace vorla

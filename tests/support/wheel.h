// A mouse wheel turned over a widget as the window system delivers it: to the widget under the
// pointer, spontaneous, so that it travels on to the parents until one takes it.
#pragma once

#include <QApplication>
#include <QWheelEvent>
#include <QWidget>
#include <QtTest/qtestspontaneevent.h>

namespace vorla::test {

// Turns the wheel by `notches` (positive: away from the user) over the middle of `widget`.
inline void turnWheel(QWidget *widget, int notches)
{
    const QPoint global = widget->mapToGlobal(widget->rect().center());
    QWidget *window = widget->window();
    QWidget *target = window->childAt(window->mapFromGlobal(global));
    if (!target)
        target = widget;
    QWheelEvent event(target->mapFromGlobal(global), global, QPoint(), QPoint(0, 120 * notches),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // As Qt Test's key and mouse events: sendEvent() would clear the spontaneous mark.
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(target, &event);
}

} // namespace vorla::test

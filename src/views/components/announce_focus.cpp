/*
 * Tells assistive technology where the focus is: announceFocus sends a Focus event whose child is
 * the index that focusedAccessibleChild finds, so an item view's current item is announced instead
 * of the view.
 */
#include "views/components/announce_focus.h"

#include <QAbstractItemView>
#include <QAccessible>

namespace vorla {

int focusedAccessibleChild(QWidget *widget)
{
    const auto *view = qobject_cast<const QAbstractItemView *>(widget);
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(widget);
    if (!view || !element || !view->currentIndex().isValid())
        return -1;
    const QModelIndex current = view->currentIndex();
    QAccessibleInterface *item = nullptr;
    // Tables address cells by row and column; any other view is taken as a list whose row is the
    // child.
    if (QAccessibleTableInterface *table = element->tableInterface())
        item = table->cellAt(current.row(), current.column());
    else
        item = element->child(current.row());
    return item ? element->indexOfChild(item) : -1;
}

void announceFocus(QWidget *widget)
{
    if (!widget || !QAccessible::isActive())
        return;
    QAccessibleEvent event(widget, QAccessible::Focus);
    event.setChild(focusedAccessibleChild(widget));
    QAccessible::updateAccessibility(&event);
}

} // namespace vorla

/*
 * Checks focusedAccessibleChild for both the grid and the table view over one fixture model. With
 * no current index the result must be -1; once record 3 is current, the returned child must
 * resolve to row 3; a line edit, which is not an item view, gives -1.
 */
#include "views/components/announce_focus.h"

#include "views/collection/collection_grid_view.h"
#include "views/collection/collection_table_view.h"
#include "views/collection/collection_view_fixture.h"

#include <QAccessible>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace vorla;
using namespace vorla::test;

namespace {

// The row of the item that `child` names in the view's accessible element.
int rowOfChild(QAbstractItemView *view, int child)
{
    // Table cells report their row directly; other items are matched by name, and -2 on a mismatch
    // keeps it apart from -1, which means no child.
    QAccessibleInterface *item = QAccessible::queryAccessibleInterface(view)->child(child);
    if (!item)
        return -1;
    if (QAccessibleTableCellInterface *cell = item->tableCellInterface())
        return cell->rowIndex();
    return item->text(QAccessible::Name).startsWith(u"Record 3"_s) ? 3 : -2;
}

} // namespace

TEST(AnnounceFocus, AnItemViewNamesItsCurrentRecord)
{
    CollectionFixture f(6);
    CollectionGridView grid(&f.context, &f.selection);
    grid.setCollectionModel(&f.model);
    CollectionTableView table(&f.context, &f.selection);
    table.setCollectionModel(&f.model);
    for (QAbstractItemView *view :
        { static_cast<QAbstractItemView *>(&grid), static_cast<QAbstractItemView *>(&table) }) {
        SCOPED_TRACE(view->metaObject()->className());
        view->resize(800, 600);
        view->show();
        // Clearing the current index first lets the -1 case be checked for each view before record
        // 3 is set.
        f.selection.itemSelection()->clearCurrentIndex();
        EXPECT_EQ(focusedAccessibleChild(view), -1);
        // The table's current cell may be in any column; the record is what counts.
        ASSERT_TRUE(f.selection.setCurrentId(f.id(3)));
        const int child = focusedAccessibleChild(view);
        ASSERT_GE(child, 0);
        EXPECT_EQ(rowOfChild(view, child), 3);
        view->hide();
    }
    QLineEdit field;
    EXPECT_EQ(focusedAccessibleChild(&field), -1);
}

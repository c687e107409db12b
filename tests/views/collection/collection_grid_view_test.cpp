/*
 * Exercises CollectionGridView over a CollectionFixture of eight records shown four to a row:
 * mouse and keyboard selection, edit and delete requests recorded in the fixture's calls, context
 * menus, cover thumbnails decoded through the shared ImageCache, and the accessibility tree.
 * GridFixture attaches the model and actions, sizes and shows the view, and processes pending
 * events before any test reads tile geometry. Tests locate tiles through visualRect and compare
 * rows or ids through the fixture's selected, ids and idList helpers. The Tab, Shift+F10 and menu
 * checks run through the expect helpers the fixture header provides.
 */
#include "views/collection/collection_grid_view.h"

#include "views/collection/collection_cover.h"
#include "views/collection/collection_view_fixture.h"
#include "views/paint_log.h"
#include "services/image_cache.h"
#include "test_images.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vorla;
using namespace vorla::test;

namespace {

// Eight records in a grid of four columns.
struct GridFixture : CollectionFixture
{
    // Initialised after the CollectionFixture base is constructed, so the fixture's context and
    // selection already exist when the view takes their addresses.
    CollectionGridView view { &context, &selection };

    GridFixture()
        : CollectionFixture(8)
    {
        view.setCollectionModel(&model);
        view.setActions(calls.actions());
        view.resize(800, 900);
        view.show();
        // Handles the pending show and resize events, so visualRect returns laid-out tile
        // positions before the first click.
        QCoreApplication::processEvents();
    }
    // The centre of a row's tile in viewport coordinates, which is where the mouse helpers deliver
    // events.
    QPoint tile(int row) const { return view.visualRect(model.index(row, 0)).center(); }
    QPoint emptySpace() const
    {
        // Eight records in four columns fill exactly two rows. A point 15 pixels right of and
        // below the last tile's corner is therefore on no tile.
        return view.visualRect(model.index(7, 0)).bottomRight() + QPoint(15, 15);
    }
    void click(int row, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(view.viewport(), Qt::LeftButton, modifiers, tile(row));
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(&view, key, modifiers);
    }
};

} // namespace

TEST(CollectionGridView, TabLeavesTheGrid)
{
    CollectionFixture f(8);
    expectTabLeavesTheView(f, [&f](QWidget *window) {
        auto *grid = new CollectionGridView(&f.context, &f.selection, window);
        grid->setCollectionModel(&f.model);
        return grid;
    });
}

TEST(CollectionGridView, ShiftF10OpensTheRecordMenu)
{
    GridFixture f;
    expectShiftF10OpensTheRecordMenu(f.view, f,
        [&f](int row, Qt::KeyboardModifiers modifiers) { f.click(row, modifiers); });
}

TEST(CollectionGridView, ATileShowsItsThumbnailWhenItArrivesRepaintingOnlyItself)
{
    GridFixture f;
    PaintLog log(f.view.viewport());
    // Where each decode was reported: only paints after it can show the image.
    QHash<QString, qsizetype> reportedAt;
    QObject receiver;
    // Records the number of paints logged when each decoded key is announced. Only paints logged
    // after that index can have drawn the image.
    QObject::connect(&ImageCache::shared(), &ImageCache::imageReady, &receiver,
        [&](const QString &key) { reportedAt.insert(key, log.regions.size()); });
    f.records[1]->setCover(encodedImage(64, 64, "PNG", Qt::red));
    f.records[5]->setCover(encodedImage(64, 64, "PNG", Qt::blue));
    // Decoded to the tile's size, a picture of its own.
    const int side = thumbnailSide(f.view.visualRect(f.model.index(1, 0)).width(), &f.view);
    // The keys name the decode at the tile's thumbnail side, not at the image's full size, because
    // that is the decode the paint asks for.
    const QString red = ImageCache::key(*f.records[1], false, side);
    const QString blue = ImageCache::key(*f.records[5], false, side);
    // The cover is a square as wide as the tile at its top, so its centre lies half a tile width
    // across and half a tile width down.
    auto coverCentre = [&](int row) {
        const QRect tile = f.view.visualRect(f.model.index(row, 0));
        return tile.topLeft() + QPoint(tile.width() / 2, tile.width() / 2);
    };
    // True once some paint logged after the key's decode covers that tile's cover centre. It stays
    // false until the decode has been reported at all.
    auto repaintedAfter = [&](const QString &key, int row) {
        if (!reportedAt.contains(key))
            return false;
        for (qsizetype i = reportedAt.value(key); i < log.regions.size(); ++i) {
            if (log.regions[i].contains(coverCentre(row)))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return repaintedAfter(red, 1) && repaintedAfter(blue, 5); }, 5000));
    // From the earlier of the two reports on, no paint may reach tile 0, which has no cover. A
    // repaint of the whole grid would cover it and fail here.
    const qsizetype firstReport = std::min(reportedAt.value(red), reportedAt.value(blue));
    for (qsizetype i = firstReport; i < log.regions.size(); ++i)
        EXPECT_FALSE(log.regions[i].contains(coverCentre(0))) << "the whole grid was repainted";

    const QImage shown = f.view.viewport()->grab().toImage();
    // Colours within 24 per channel count as equal, allowing for scaling and blending when the
    // cover is drawn.
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24
            && std::abs(a.blue() - b.blue()) < 24;
    };
    EXPECT_TRUE(near(shown.pixelColor(coverCentre(1)), Qt::red));
    EXPECT_TRUE(near(shown.pixelColor(coverCentre(5)), Qt::blue));
    EXPECT_FALSE(near(shown.pixelColor(coverCentre(0)), Qt::red)); // no cover: the placeholder
}

TEST(CollectionGridView, ANewListStartsDecodingTheCoversInViewBeforeItIsPainted)
{
    GridFixture f;
    f.records[2]->setCover(encodedImage(400, 400, "JPG", Qt::red));
    f.records[6]->setCover(encodedImage(64, 64, "PNG", Qt::blue));
    ImageCache &cache = ImageCache::shared();
    const int before = cache.pendingCount();
    f.context.remove(f.id(0)); // the rows move up in one reset; nothing is painted yet
    // Both covered records are still in view after the reset, so two decodes must be queued at
    // once, before any paint asks for them.
    EXPECT_EQ(cache.pendingCount(), before + 2);
    cache.waitForDecodes();
    // At the size the tiles paint them, so the paint finds them.
    const int side = thumbnailSide(f.view.visualRect(f.model.index(1, 0)).width(), &f.view);
    ASSERT_LE(side, 200);
    // After the removal, records[2] and records[6] sit at rows 1 and 5. The 400-pixel JPG comes
    // back at 200×200, which the assertion above shows is the decode at the thumbnail side. The
    // 64-pixel PNG stays 64×64, so small covers are not enlarged.
    EXPECT_EQ(cache.image(*f.records[2], false, nullptr, side).size(), QSize(200, 200));
    EXPECT_EQ(cache.image(*f.records[6], false, nullptr, side).size(), QSize(64, 64));
}

TEST(CollectionGridView, ClicksSelectByTheGridsRules)
{
    GridFixture f;
    // The row and column expectations below depend on this count: Down moves four rows.
    ASSERT_EQ(f.view.geometry().columns, 4);
    f.click(0);
    EXPECT_EQ(f.selected(), (QList<int> { 0 }));
    // Ctrl adds a tile to the selection, and a second Ctrl-click on tile 0 removes it again.
    f.click(2, Qt::ControlModifier);
    EXPECT_EQ(f.selected(), (QList<int> { 0, 2 }));
    f.click(5, Qt::ControlModifier);
    f.click(0, Qt::ControlModifier);
    EXPECT_EQ(f.selected(), (QList<int> { 2, 5 }));
    // Shift means nothing here: a plain click.
    f.click(6, Qt::ShiftModifier);
    EXPECT_EQ(f.selected(), (QList<int> { 6 }));

    // A plain click on one tile of several selected leaves only that one.
    f.selection.setIds(f.ids({ 1, 2, 3 }));
    f.click(2);
    EXPECT_EQ(f.selected(), (QList<int> { 2 }));

    // Empty space between or after the tiles clears the selection.
    f.selection.setIds(f.ids({ 1, 2 }));
    QTest::mouseClick(f.view.viewport(), Qt::LeftButton, Qt::ControlModifier, f.emptySpace());
    EXPECT_TRUE(f.selection.ids().isEmpty());
    EXPECT_TRUE(f.calls.edited.isEmpty());
}

TEST(CollectionGridView, DoubleClickEditsTheClickedRecord)
{
    GridFixture f;
    f.selection.setIds(f.ids({ 0, 1, 2 }));
    // The first click of the double click already selects.
    doubleClick(f.view.viewport(), f.tile(1));
    EXPECT_EQ(f.selected(), (QList<int> { 1 }));
    EXPECT_EQ(f.calls.edited, f.idList({ 1 }));

    doubleClick(f.view.viewport(), f.emptySpace());
    EXPECT_EQ(f.calls.edited, f.idList({ 1 }));
}

TEST(CollectionGridView, RightClickKeepsTheSelectionAndTheMenuActsOnTheRightRecords)
{
    GridFixture f;
    expectMenusActOnTheRightRecords(
        f.view, f, [&f](int row) { return f.tile(row); }, f.emptySpace());
}

TEST(CollectionGridView, KeyboardMovesExtendsEditsAndDeletes)
{
    GridFixture f;
    f.click(1);
    // Right moves from 1 to 2. Down moves four tiles on to 6, one grid row lower.
    f.key(Qt::Key_Right);
    EXPECT_EQ(f.selected(), (QList<int> { 2 }));
    f.key(Qt::Key_Down);
    EXPECT_EQ(f.selected(), (QList<int> { 6 }));
    f.key(Qt::Key_Return);
    EXPECT_EQ(f.calls.edited, f.idList({ 6 }));
    f.key(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(f.selected(), (QList<int> { 5, 6 }));
    // Return edits only a single record.
    f.key(Qt::Key_Return);
    EXPECT_EQ(f.calls.edited, f.idList({ 6 }));
    f.key(Qt::Key_Delete);
    // Delete hands over every selected record, not just the current one.
    EXPECT_EQ(f.calls.deleted, f.idList({ 5, 6 }));
}

TEST(CollectionGridView, ShiftRangeStartsAtTheLastClickedTile)
{
    GridFixture f;
    f.click(0);
    f.key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(f.selected(), (QList<int> { 0, 1 }));
    f.click(4);
    f.key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(f.selected(), (QList<int> { 4, 5 }));
    // Ctrl-click adds tile 7 and makes it the anchor. Shift+Left then adds the range from 7 to 6
    // and keeps 4 and 5, giving 4 to 7.
    f.click(7, Qt::ControlModifier);
    f.key(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(f.selected(), (QList<int> { 4, 5, 6, 7 }));
}

TEST(CollectionGridView, DeleteCommandActsOnlyOnVisibleSelectedRecords)
{
    GridFixture f;
    f.view.deleteSelection();
    EXPECT_TRUE(f.calls.deleted.isEmpty());
    f.selection.setIds(f.ids({ 1 }));
    // Record 1 is selected but no longer shown, so deleting must not touch it.
    f.model.setRecords({ f.records[0], f.records[2] });
    f.view.deleteSelection();
    EXPECT_TRUE(f.calls.deleted.isEmpty());
    f.selection.setIds(f.ids({ 1, 2, 0 }));
    f.view.deleteSelection();
    // Only the shown records 0 and 2 are passed, in row order, even though the selection was given
    // as 1, 2, 0.
    EXPECT_EQ(f.calls.deleted, f.idList({ 0, 2 }));
}

TEST(CollectionGridView, ScreenReadersSeeOneItemPerTile)
{
    GridFixture f;
    f.records[2]->setArtist(u"Miles Davis"_s);
    f.records[2]->setYear(1959);
    f.records[2]->setRating(4);
    QAccessibleInterface *grid = QAccessible::queryAccessibleInterface(&f.view);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->role(), QAccessible::List);
    EXPECT_EQ(grid->text(QAccessible::Name), u"Records"_s);
    ASSERT_EQ(grid->childCount(), 8);

    QAccessibleInterface *tile = grid->child(2);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->role(), QAccessible::ListItem);
    // The name joins the title and the artist, and the description joins the year and the rating
    // out of 5. Without an artist, the name reads "Unknown Artist".
    EXPECT_EQ(tile->text(QAccessible::Name), u"Record 2, Miles Davis"_s);
    EXPECT_EQ(tile->text(QAccessible::Description), u"1959, 4 of 5 stars"_s);
    EXPECT_EQ(grid->child(0)->text(QAccessible::Name), u"Record 0, Unknown Artist"_s);
    f.records[0]->setIsFavorite(true);
    // The same row's name picks up the favourite flag at once, with no new query.
    EXPECT_EQ(grid->child(0)->text(QAccessible::Name), u"Record 0, Unknown Artist, Favorite"_s);
    EXPECT_EQ(tile->parent(), grid);
    // Asking for the same row again returns the same interface object, so screen readers keep one
    // item per tile.
    EXPECT_EQ(grid->child(2), tile);
    EXPECT_EQ(grid->indexOfChild(tile), 2);
    EXPECT_EQ(grid->childAt(tile->rect().center().x(), tile->rect().center().y()), tile);
    EXPECT_EQ(tile->rect().size(), f.view.visualRect(f.model.index(2, 0)).size());

    f.click(2);
    EXPECT_TRUE(tile->state().selected);
    EXPECT_FALSE(grid->child(1)->state().selected);

    // Fewer records: the items follow the rows.
    f.model.setRecords({ f.records[2], f.records[5] });
    ASSERT_EQ(grid->childCount(), 2);
    EXPECT_EQ(grid->child(1)->text(QAccessible::Name), u"Record 5, Unknown Artist"_s);
    // Past the last of the two remaining rows, there is no item.
    EXPECT_EQ(grid->child(2), nullptr);
}

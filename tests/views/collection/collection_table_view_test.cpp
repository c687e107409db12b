/*
 * Tests CollectionTableView, the list form of the collection, by sending simulated mouse clicks
 * and key presses to a shown widget. TableFixture extends an eight-record collection fixture with
 * a view resized to 1200 by 500, and reads the selection back as row numbers. The tests cover
 * click and keyboard selection rules, double-click and Return editing, header clicks that request
 * a sort, persistence of that sort through the app settings, and how column widths share the
 * available width.
 */
#include "views/collection/collection_table_view.h"
#include "views/browsing_state.h"

#include "views/collection/collection_view_fixture.h"
#include "isolated_settings.h"

#include "app/app_settings.h"
#include "app/app_state.h"
#include "app/metadata_refresher.h"
#include "views/main_window.h"

#include <QHeaderView>
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace vorla;
using namespace vorla::test;

namespace {

struct TableFixture : CollectionFixture
{
    // Built from the fixture's context and selection, so the view and the fixture share one
    // selection.
    CollectionTableView view { &context, &selection };

    TableFixture()
        : CollectionFixture(8)
    {
        // The model is set separately from construction, and the fixture's action calls are
        // attached so edits and deletes are recorded instead of carried out.
        view.setCollectionModel(&model);
        view.setActions(calls.actions());
        view.resize(1200, 500);
        view.show();
        // Events are processed after show so the layout is settled before visualRect is asked for
        // row positions.
        QCoreApplication::processEvents();
    }
    QPoint row(int row) const
    {
        // Every click lands in the centre of the row's title cell.
        return view.visualRect(model.index(row, CollectionModel::title)).center();
    }
    // 80 pixels below the centre of the last row, meant to fall in empty space at this height.
    QPoint belowLastRow() const { return row(7) + QPoint(0, 80); }
    void click(int row, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(view.viewport(), Qt::LeftButton, modifiers, this->row(row));
    }
    // Longer than a double click takes.
    void pause() { QTest::qWait(QApplication::doubleClickInterval() + 100); }
};

void clickHeader(QHeaderView *header, int section)
{
    // sectionViewportPosition gives the section's position in the header's viewport, so the click
    // hits the section's centre even when the header is scrolled.
    const QPoint centre(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
        header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, centre);
}

struct ColumnsFixture : TableFixture
{
    // Only the width varies; the height stays at 400.
    void showAt(int width)
    {
        view.resize(width, 400);
        QCoreApplication::processEvents();
    }
    int size(int column) const { return view.horizontalHeader()->sectionSize(column); }
    // Sums every section, so it can be compared with the viewport width to detect a gap or
    // sideways scrolling.
    int total() const
    {
        int sum = 0;
        for (int column = 0; column < CollectionModel::kColumns; ++column)
            sum += size(column);
        return sum;
    }
};

} // namespace

TEST(CollectionTableView, ClicksSelectByTheTablesRules)
{
    TableFixture f;
    f.click(5);
    // The Control click on the row just selected toggles it off again.
    f.click(5, Qt::ControlModifier);
    EXPECT_TRUE(f.selected().isEmpty());
    f.click(0);
    EXPECT_EQ(f.selected(), (QList<int> { 0 }));
    f.click(2, Qt::ControlModifier);
    EXPECT_EQ(f.selected(), (QList<int> { 0, 2 }));
    // Shift extends from the last clicked row and keeps what was selected before.
    f.click(4, Qt::ShiftModifier);
    // The last click was the Control click on row 2, so Shift+click on row 4 adds rows 2 to 4 and
    // keeps row 0.
    EXPECT_EQ(f.selected(), (QList<int> { 0, 2, 3, 4 }));
    f.click(6, Qt::ControlModifier);
    EXPECT_EQ(f.selected(), (QList<int> { 0, 2, 3, 4, 6 }));

    // A plain click on a row of the selection narrows it only once no double click follows.
    f.click(3);
    EXPECT_EQ(f.selected(), (QList<int> { 0, 2, 3, 4, 6 }));
    f.pause();
    EXPECT_EQ(f.selected(), (QList<int> { 3 }));

    // Empty space below the rows: a plain click clears, a modified one leaves it.
    QTest::mouseClick(f.view.viewport(), Qt::LeftButton, Qt::ControlModifier, f.belowLastRow());
    EXPECT_EQ(f.selected(), (QList<int> { 3 }));
    QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, f.belowLastRow());
    EXPECT_TRUE(f.selection.ids().isEmpty());
}

TEST(CollectionTableView, ShiftRangeStartsAtTheLastPlainClick)
{
    // After a plain click on row 5, the Shift range starts there, and the earlier 1 to 3 range is
    // dropped.
    TableFixture f;
    f.click(1);
    f.click(3, Qt::ShiftModifier);
    EXPECT_EQ(f.selected(), (QList<int> { 1, 2, 3 }));
    f.pause();
    f.click(5);
    f.click(6, Qt::ShiftModifier);
    EXPECT_EQ(f.selected(), (QList<int> { 5, 6 }));

    f.pause();
    f.click(2);
    // After a plain click on row 2, Shift+Down extends the selection by one row from it.
    QTest::keyClick(&f.view, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(f.selected(), (QList<int> { 2, 3 }));
    f.pause();
    f.click(0);
    QTest::keyClick(&f.view, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(f.selected(), (QList<int> { 0, 1 }));
}

// A double click inside a multi-row selection edits nothing and leaves the selection as it was. On
// a row outside the selection it selects and edits that row. On empty space it edits nothing.
TEST(CollectionTableView, DoubleClickEditsOnlyASingleRecord)
{
    TableFixture f;
    f.selection.setIds(f.ids({ 1, 2, 3 }));
    doubleClick(f.view.viewport(), f.row(2));
    f.pause();
    EXPECT_TRUE(f.calls.edited.isEmpty());
    EXPECT_EQ(f.selected(), (QList<int> { 1, 2, 3 }));

    // On a row outside the selection the first click selects it and the double click edits it.
    doubleClick(f.view.viewport(), f.row(5));
    EXPECT_EQ(f.selected(), (QList<int> { 5 }));
    EXPECT_EQ(f.calls.edited, f.idList({ 5 }));

    doubleClick(f.view.viewport(), f.belowLastRow());
    EXPECT_EQ(f.calls.edited, f.idList({ 5 }));
}

TEST(CollectionTableView, KeyboardEditsOneAndDeletesTheSelection)
{
    TableFixture f;
    f.click(1);
    QTest::keyClick(&f.view, Qt::Key_Down);
    EXPECT_EQ(f.selected(), (QList<int> { 2 }));
    // With one row selected, Return edits it. With two rows selected, Return edits nothing, while
    // Delete acts on both in row order.
    QTest::keyClick(&f.view, Qt::Key_Return);
    EXPECT_EQ(f.calls.edited, f.idList({ 2 }));
    QTest::keyClick(&f.view, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&f.view, Qt::Key_Return);
    EXPECT_EQ(f.calls.edited, f.idList({ 2 }));
    QTest::keyClick(&f.view, Qt::Key_Delete);
    EXPECT_EQ(f.calls.deleted, f.idList({ 2, 3 }));
}

TEST(CollectionTableView, TabLeavesTheTable)
{
    CollectionFixture f(8);
    expectTabLeavesTheView(f, [&f](QWidget *window) {
        auto *table = new CollectionTableView(&f.context, &f.selection, window);
        table->setCollectionModel(&f.model);
        return table;
    });
}

TEST(CollectionTableView, ShiftF10OpensTheRecordMenu)
{
    TableFixture f;
    expectShiftF10OpensTheRecordMenu(f.view, f,
        [&f](int row, Qt::KeyboardModifiers modifiers) { f.click(row, modifiers); });
}

TEST(CollectionTableView, RightClickKeepsTheSelectionAndTheMenuActsOnTheRightRecords)
{
    TableFixture f;
    expectMenusActOnTheRightRecords(
        f.view, f, [&f](int row) { return f.row(row); }, f.belowLastRow());
}

// showSort sets the starting state to Artist ascending. A first click on a new column asks for
// ascending, and a second click on the same column flips to descending.
TEST(CollectionTableView, HeaderClicksAskForTheSortAndShowIt)
{
    TableFixture f;
    QSignalSpy requested(&f.view, &CollectionTableView::sortRequested);
    QHeaderView *header = f.view.horizontalHeader();
    f.view.showSort(SortKey::artist, true);

    clickHeader(header, CollectionModel::year);
    clickHeader(header, CollectionModel::year);
    clickHeader(header, CollectionModel::rating);
    const std::pair<SortKey, bool> expected[]
        = { { SortKey::year, true }, { SortKey::year, false }, { SortKey::rating, true } };
    ASSERT_EQ(requested.count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(requested[i][0].value<SortKey>(), expected[i].first);
        EXPECT_EQ(requested[i][1].toBool(), expected[i].second);
    }

    // Columns without a sort value change nothing, not even the indicator.
    for (int column : { int(CollectionModel::cover), int(CollectionModel::catalogNumber),
             int(CollectionModel::format), int(CollectionModel::condition) }) {
        SCOPED_TRACE(column);
        clickHeader(header, column);
        EXPECT_EQ(requested.count(), 3);
        // After the rating click the indicator stays on Rating ascending, and clicks on unsortable
        // columns leave it there.
        EXPECT_EQ(header->sortIndicatorSection(), int(CollectionModel::rating));
        EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    }
}

TEST(CollectionTableView, HeaderSortIsKeptInTheSettingsForTheNextWindow)
{
    // Keeps QSettings writes away from the real settings for the length of the test.
    IsolatedSettings isolatedSettings;
    ModelContext context;
    AppState appState;
    MetadataRefresher refresher { [] { return MetadataRefresher::Lookup(); } };
    // The three records have years 1975, none and 1962, and each is titled after its year so the
    // order can be read back.
    for (const std::optional<int> year :
        { std::optional<int>(1975), std::optional<int>(), std::optional<int>(1962) }) {
        auto record = std::make_unique<Record>();
        record->setTitle(year ? QString::number(*year) : QStringLiteral("no year"));
        record->setYear(year);
        context.insert(std::move(record));
    }
    {
        MainWindow window(&context, &appState, &refresher);
        window.setViewMode(ViewMode::list);
        window.show();
        QCoreApplication::processEvents();
        // The table view is cast to CollectionTableView to reach its header.
        auto *table = static_cast<CollectionTableView *>(window.tableView());
        clickHeader(table->horizontalHeader(), CollectionModel::year);
        QCoreApplication::processEvents();
        EXPECT_EQ(AppSettings::shared().sortKey(), SortKey::year);
        EXPECT_TRUE(AppSettings::shared().sortAscending());
        // The key is stored under sortKey as the text "year".
        EXPECT_EQ(QSettings().value(QStringLiteral("sortKey")).toString(), QStringLiteral("year"));
        // Without a year a record sorts as year 0, so first.
        QStringList titles;
        for (const Record *record : window.browsingState()->visibleRecords())
            titles.append(record->title());
        EXPECT_EQ(titles, (QStringList { u"no year"_s, u"1962"_s, u"1975"_s }));

        clickHeader(table->horizontalHeader(), CollectionModel::year);
        QCoreApplication::processEvents();
        // The second click on the same header flips to descending and stores that as false.
        EXPECT_FALSE(QSettings().value(QStringLiteral("sortAscending")).toBool());
        EXPECT_EQ(window.browsingState()->visibleRecords().first()->title(), QStringLiteral("1975"));
    }
    // The new window restores both the indicator and the record order from the stored settings.
    MainWindow next(&context, &appState, &refresher);
    QHeaderView *header = static_cast<CollectionTableView *>(next.tableView())->horizontalHeader();
    EXPECT_EQ(header->sortIndicatorSection(), int(CollectionModel::year));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(next.browsingState()->visibleRecords().first()->title(), QStringLiteral("1975"));
}

TEST(CollectionTableView, ColumnsShareTheWidthBetweenMinimumAndIdeal)
{
    // An artist and title value of -1 means only the header texts are checked. 0 means the
    // flexible columns must grow past their ideal widths. Any other value means they must stay
    // between their minimum and ideal widths.
    const struct { int width; int artist; int title; bool scrolls; } cases[] = {
        // Narrower than the fixed columns and every title together: the titles, and the view
        // scrolls sideways.
        {480, -1, -1, true},
        // Narrower than every minimum together: the flexible columns give up text down to
        // their titles, so the fixed ones at the right stay in view.
        {600, -1, -1, false},
        // Between: each flexible column between its minimum and its ideal, no gap, no scroll.
        {960, 150, 180, false},
        // Wider than every ideal together: the flexible columns grow and fill the row.
        {1400, 0, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        ColumnsFixture table;
        table.showAt(c.width);
        const int viewport = table.view.viewport()->width();
        // Cover, year and added keep fixed widths of 36, 50 and 90 at every view width.
        EXPECT_EQ(table.size(0), 36);
        EXPECT_EQ(table.size(3), 50);
        EXPECT_EQ(table.size(9), 90);
        if (c.artist < 0) {
            // Every title whole; Artist, the column the table is sorted by, with its arrow.
            QHeaderView *header = table.view.horizontalHeader();
            const QFontMetrics metrics = header->fontMetrics();
            for (int column = 1; column < CollectionModel::kColumns; ++column) {
                const QString title = table.model.headerData(column, Qt::Horizontal).toString();
                EXPECT_GT(table.size(column), metrics.horizontalAdvance(title)) << column;
            }
            // Artist is the sorted column, so its section must fit the size hint that includes the
            // sort arrow.
            EXPECT_GE(table.size(1), header->sectionSizeHint(1));
            EXPECT_LT(table.size(1), 120);
            EXPECT_LT(table.size(2), 140);
            if (c.scrolls)
                EXPECT_GT(table.total(), viewport);
            else
                EXPECT_EQ(table.total(), viewport);
        } else {
            EXPECT_EQ(table.total(), viewport);
            // The minimum widths are 120 for artist and 140 for title, and the ideal widths are
            // 180 and 220.
            EXPECT_GE(table.size(1), 120);
            EXPECT_GE(table.size(2), 140);
            if (c.artist) {
                EXPECT_LE(table.size(1), 180);
                EXPECT_LE(table.size(2), 220);
            } else {
                EXPECT_GT(table.size(1), 180);
                EXPECT_GT(table.size(2), 220);
            }
        }
    }
}

// After Artist is dragged to 300 at a width of 1000, widening the view to 1200 keeps it at 300.
// The other columns take up the added width, so the total still matches the viewport.
TEST(CollectionTableView, ColumnsDraggedWidthIsKeptWhenTheViewResizes)
{
    ColumnsFixture table;
    table.showAt(1000);
    table.view.horizontalHeader()->resizeSection(1, 300);
    table.showAt(1200);
    EXPECT_EQ(table.size(1), 300);
    EXPECT_EQ(table.total(), table.view.viewport()->width());
}

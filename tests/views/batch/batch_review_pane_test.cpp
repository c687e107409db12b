/*
 * Checks the batch sheet's review pane against the fixture's matcher, with scripted sources that
 * can hold a search (`typed`) or a photo reading (`analyzer`) until released. Items go in through
 * `matcher.setItems`. The pane turns them into filter counts, a summary, progress and rows, and
 * the controls on the pane and on rows write back into the matcher and the store. Long lists give
 * widgets only to rows in sight and reuse them while scrolling. So `rowsInSight` and
 * `expectRowsShowTheirItems` recheck order, placement and content after each scroll, filter change
 * or deletion. Tests that hold an answer release it, clear the matcher or wait until idle before
 * they end.
 */
#include "views/batch/batch_sheet_fixture.h"

#include "support/wheel.h"
#include "app/batch/sample_batch_items.h"
#include "views/accessible_controls.h"
#include "views/batch/batch_item_row.h"
#include "views/components/cover_views.h"

#include <QAbstractScrollArea>
#include <QBuffer>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <thread>

using namespace vorla;
using namespace vorla::test;
using Answer = ScriptedSources::Answer;
using Status = BatchItem::Status;
using Filter = BatchReview::Filter;

namespace {

// Converts to QString as UTF-8, so expected texts may hold middle dots and ellipses.
QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

// Lines "Line 0", "Line 1", …; the status of each from its index.
QList<BatchItem> numberedItems(int count, Status (*status)(int index))
{
    // Builds items like typed lines, parsing each query from its line. Only matched and
    // needsReview items get a candidate, which is chosen and has its own thumbnail URL, so their
    // rows show a picker and fetch a cover.
    QList<BatchItem> items;
    for (int i = 0; i < count; ++i) {
        BatchItem item;
        item.line = QStringLiteral("Line %1").arg(i);
        item.query = ReleaseQuery::parse(item.line);
        item.status = status(i);
        if (item.status.kind == Status::Kind::matched
            || item.status.kind == Status::Kind::needsReview) {
            ReleaseCandidate pressing = candidate(QString::number(i),
                QStringLiteral("Artist %1").arg(i), QStringLiteral("Album %1").arg(i));
            // The URL differs per index, so a fetch function can tell which item's download it is
            // serving.
            pressing.thumbnailURL = QUrl(QStringLiteral("https://example.com/%1.png").arg(i));
            item.candidates = { pressing };
            item.chosenID = pressing.id();
        }
        items.append(item);
    }
    return items;
}

// Finds the pane's scroll area by object name; returns null if no child has that name.
QAbstractScrollArea *listOf(BatchReviewPane &review)
{
    return review.findChild<QAbstractScrollArea *>(QStringLiteral("list"));
}

// The row widgets in sight, top to bottom.
QList<BatchItemRow *> rowsInSight(BatchReviewPane &review)
{
    // Rows that are hidden or lie outside the viewport are left out, since the list keeps some row
    // widgets that are not in sight. findChildren returns child order, not screen order, hence the
    // sort by y.
    QWidget *viewport = listOf(review)->viewport();
    QList<BatchItemRow *> rows;
    for (BatchItemRow *row : viewport->findChildren<BatchItemRow *>()) {
        if (row->isVisibleTo(viewport) && row->geometry().intersects(viewport->rect()))
            rows.append(row);
    }
    std::sort(rows.begin(), rows.end(),
        [](const BatchItemRow *a, const BatchItemRow *b) { return a->y() < b->y(); });
    return rows;
}

// The rows in sight follow one another without gaps, each in its item's place in the
// filtered list and showing that item: its line, pressings and cover.
void expectRowsShowTheirItems(BatchReviewPane &review, const BatchMatcher &matcher)
{
    // The first row in sight anchors the check: row i must show filteredIDs[first + i]. With first
    // = 10, the third row must show the item at index 12.
    const QList<QUuid> ids = review.filteredIDs();
    const QList<BatchItemRow *> rows = rowsInSight(review);
    ASSERT_FALSE(rows.isEmpty());
    const qsizetype first = ids.indexOf(rows.first()->id());
    ASSERT_GE(first, 0);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        BatchItemRow *row = rows.at(i);
        SCOPED_TRACE(row->findChild<QLabel *>(u8("line"))->text().toStdString());
        ASSERT_EQ(row->id(), ids.value(first + i));
        if (i > 0) {
            // QRect::bottom is y + height - 1, so bottom + 1 is where the next row must start if
            // there is no gap or overlap.
            EXPECT_EQ(row->y(), rows.at(i - 1)->geometry().bottom() + 1);
        }
        const BatchItem *item = matcher.item(row->id());
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(row->findChild<QLabel *>(u8("line"))->text(), item->line);
        auto *picker = row->findChild<QComboBox *>(u8("picker"));
        EXPECT_EQ(picker->isVisibleTo(row), !item->candidates.isEmpty());
        if (!item->candidates.isEmpty()) {
            EXPECT_EQ(picker->currentData().toString(), item->candidates.first().id());
        }
        // The cover seed is the first candidate's artist plus title, or the typed line when there
        // are no candidates.
        EXPECT_EQ(row->findChild<DataCover *>(u8("thumbnail"))->seed(),
            item->candidates.isEmpty()
                ? item->line
                : item->candidates.first().artist + item->candidates.first().title);
    }
}

// Returns the bytes of an 8 by 8 PNG in one colour, in the form a cover fetch function returns.
QByteArray solidPNG(const QColor &color)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Renders the widget and samples its centre pixel, so a test can tell which colour of cover is
// painted.
QColor centreOf(QWidget *widget)
{
    return widget->grab().toImage().pixelColor(widget->width() / 2, widget->height() / 2);
}

} // namespace

// Five items give 1 matched, 2 to review (needsReview and failed both count), 0 not found and 1
// added. The pending item counts only under All.
TEST_F(BatchSheetTest, FiltersCountAndTallyTheList)
{
    matcher.setItems({ item("one", Status::matched()), added("two"),
        item("three", Status::needsReview()), item("four", Status::failed(u8("Offline"))),
        item("five", Status::pending()) });
    ASSERT_TRUE(sheet().isShowingReview());
    EXPECT_EQ(text(&review(), "summary"),
        u8("1 matched \u00b7 2 to review \u00b7 0 not found \u00b7 1 added automatically"));
    EXPECT_EQ(filterTitles(),
        (QStringList { u8("All (5)"), u8("Added (1)"), u8("Needs Review (2)"), u8("Not Found (0)"),
            u8("Matched (1)") }));

    const struct
    {
        Filter filter;
        QStringList lines;
    } cases[] = {
        { Filter::all, { u8("one"), u8("two"), u8("three"), u8("four"), u8("five") } },
        { Filter::added, { u8("two") } },
        { Filter::review, { u8("three"), u8("four") } },
        { Filter::notFound, {} },
        { Filter::matched, { u8("one") } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(BatchReview::title(c.filter).toStdString());
        // Filter buttons are named "filter" plus the filter's integer value.
        find<QAbstractButton>(&review(), QStringLiteral("filter%1").arg(int(c.filter)).toLatin1().constData())
            ->click();
        EXPECT_EQ(review().filter(), c.filter);
        QStringList shown;
        for (const BatchItem &i : matcher.items()) {
            if (review().isShown(i.id))
                shown.append(i.line);
        }
        EXPECT_EQ(shown, c.lines);
        // The empty state shows exactly when the filter leaves no line.
        EXPECT_EQ(find<QWidget>(&review(), "emptyState")->isVisibleTo(&review()), c.lines.isEmpty());
    }

    // With nothing added, the summary leaves out its "added automatically" part.
    matcher.setItems({ item("a", Status::notFound()), item("b", Status::notFound()),
        item("c", Status::notFound()) });
    EXPECT_EQ(text(&review(), "summary"), u8("0 matched \u00b7 0 to review \u00b7 3 not found"));
}

// The analyzer holds its answer for the photo until release, so the photo stays in reading.
// Meanwhile the empty Not Found filter shows the reading notice instead of the empty state, and
// the summary is hidden.
TEST_F(BatchSheetTest, AnEmptyFilterWhilePhotoIsReadSaysSo)
{
    analyzer.answer(u8("shelf.jpg"), { {}, std::nullopt, true });
    matcher.setItems({ item("one", Status::matched()) });
    sheet();
    review().setFilter(Filter::notFound);
    matcher.enqueue({ photo("shelf.jpg") }, PhotoLayout::automatic);
    ASSERT_TRUE(analyzer.waitUntilWaiting());
    ASSERT_TRUE(QTest::qWaitFor([this] { return matcher.analyzingPhoto().has_value(); }));
    EXPECT_TRUE(find<QWidget>(&review(), "lookingForRecords")->isVisibleTo(&review()));
    EXPECT_FALSE(find<QWidget>(&review(), "emptyState")->isVisibleTo(&review()));
    EXPECT_EQ(text(&review(), "readingPhoto"), u8("Reading shelf.jpg…"));
    EXPECT_FALSE(find<QWidget>(&review(), "summary")->isVisibleTo(&review()));
    analyzer.release();
    ASSERT_TRUE(waitUntilIdle());
    // Once reading is over and nothing is found, the empty state returns.
    EXPECT_TRUE(find<QWidget>(&review(), "emptyState")->isVisibleTo(&review()));
}

// Ten items: 3 settled, 1 searching and 6 pending, so progress is 3 / 10 = 0.3. The text counts
// settled items out of all items.
TEST_F(BatchSheetTest, ProgressShowsSettledItemsOfAllWhileMatching)
{
    typed.answer(u8("q:next"), Answer::found({}).waiting());
    QList<BatchItem> items;
    for (int i = 0; i < 3; ++i)
        items.append(item("done", Status::notFound()));
    items.append(item("next", Status::pending()));
    for (int i = 0; i < 6; ++i)
        items.append(item("later", Status::pending()));
    matcher.setItems(items);
    sheet();
    // Retry starts the worker on the held query, so matching stays in progress while the bar is
    // read.
    matcher.retry(items.at(3).id);
    ASSERT_TRUE(typed.waitUntilWaiting(1));
    auto *bar = find<QProgressBar>(&review(), "progress");
    EXPECT_TRUE(bar->isVisibleTo(&review()));
    EXPECT_DOUBLE_EQ(double(bar->value()) / bar->maximum(), 0.3);
    EXPECT_EQ(text(&review(), "matchingText"), u8("Matching 3 of 10…"));
    // Clearing stops the held search before the test ends.
    matcher.clear();
}

// A pressing picked while the worker searches changes only chosenID, and the status stays
// searching. After release the worker's verdict sets the status. Clicking include then changes
// only include.
TEST_F(BatchSheetTest, RowEditsChangeOnlyTheirFieldAndKeepTheWorkersState)
{
    const ReleaseCandidate first = candidate(u8("1"), u8("Ana Lua"), u8("Low Harbour"));
    const ReleaseCandidate second = candidate(u8("2"), u8("Ana Lua"), u8("Low Harbour"));
    typed.answer(u8("q:Ana Lua Low Harbour"), Answer::found({ first, second }).waiting());
    matcher.setItems({ item("Ana Lua - Low Harbour", Status::needsReview(), true, { first, second }) });
    const QUuid id = matcher.items().first().id;
    sheet();
    matcher.retry(id);
    ASSERT_TRUE(typed.waitUntilWaiting(1));
    ASSERT_EQ(matcher.item(id)->status, Status::searching());

    // The user picks the second pressing while the worker searches again.
    auto *picker = find<QComboBox>(review().row(id), "picker");
    picker->setCurrentIndex(1);
    emit picker->activated(1);
    EXPECT_EQ(matcher.item(id)->chosenID, second.id());
    EXPECT_EQ(matcher.item(id)->status, Status::searching());

    typed.release();
    ASSERT_TRUE(waitUntilIdle());
    // The worker's verdict stands; the row shows it.
    EXPECT_TRUE(matcher.item(id)->isDone());
    EXPECT_NE(matcher.item(id)->status, Status::searching());
    auto *include = find<QAbstractButton>(review().row(id), "include");
    EXPECT_TRUE(include->isEnabled());
    include->click();
    EXPECT_FALSE(matcher.item(id)->include);
    EXPECT_TRUE(matcher.item(id)->isDone());
}

// removeRows takes indexes into the filtered list. Under Review, index 1 is r2, because a failed
// item counts as to review. Indexes 5 and -1 are out of range and remove nothing.
TEST_F(BatchSheetTest, DeletingUnderAFilterRemovesTheRowShown)
{
    matcher.setItems({ item("m1", Status::matched()), item("r1", Status::needsReview()),
        item("m2", Status::matched()), item("r2", Status::failed(u8("Offline"))) });
    sheet();
    review().setFilter(Filter::review);
    review().removeRows({ 1 });
    EXPECT_EQ(itemLines(), (QStringList { u8("m1"), u8("r1"), u8("m2") }));
    review().removeRows({ 5, -1 });
    EXPECT_EQ(matcher.items().size(), 3);
    // The Delete key on a row takes that row off.
    QTest::keyClick(review().row(matcher.items().at(1).id), Qt::Key_Delete);
    EXPECT_EQ(itemLines(), (QStringList { u8("m1"), u8("m2") }));
    // The last removal leaves no work: the input screen shows.
    review().setFilter(Filter::all);
    // Removing every item leaves no work, and the sheet goes back to its input screen.
    review().removeRows({ 0, 1 });
    EXPECT_FALSE(sheet().isShowingReview());
}

// The fourth item's search is held, so it stays busy through both clears.
TEST_F(BatchSheetTest, ClearVariants)
{
    typed.answer(u8("q:busy"), Answer::found({}).waiting());
    matcher.setItems({ item("included", Status::matched()), item("excluded", Status::matched(), false),
        added("automatic"), item("busy", Status::pending()) });
    matcher.setLocation(u8("Shelf B"));
    matcher.setMediaCondition(Grading::nearMint);
    sheet();
    matcher.retry(matcher.items().at(3).id);
    ASSERT_TRUE(typed.waitUntilWaiting(1));

    // Removes added and excluded items, keeping included ones and the busy one. A second call
    // finds nothing more to remove.
    review().clearAddedAndSkipped();
    EXPECT_EQ(itemLines(), (QStringList { u8("included"), u8("busy") }));
    review().clearAddedAndSkipped();
    EXPECT_EQ(itemLines(), (QStringList { u8("included"), u8("busy") }));

    // Clearing everything stops the matcher and returns to the input screen with the sheet still
    // open. The shared location and media condition survive.
    review().clearEverything();
    EXPECT_TRUE(matcher.items().isEmpty());
    EXPECT_FALSE(matcher.isRunning());
    EXPECT_FALSE(sheet().isShowingReview());
    EXPECT_TRUE(sheet().isVisible());
    EXPECT_EQ(matcher.location(), u8("Shelf B"));
    EXPECT_EQ(matcher.mediaCondition(), Grading::nearMint);
}

// "Add 2 Records" counts the included settled items: the matched one and the notFound one. The
// excluded and the pending item are not counted.
TEST_F(BatchSheetTest, AddingStoresTheIncludedItemsWithTheSharedValues)
{
    openStore();
    analyzer.answer(u8("later.jpg"), { {}, std::nullopt, true });
    matcher.setItems({ item("Ana Lua - Low Harbour", Status::matched(), true,
                           { candidate(u8("1"), u8("Ana Lua"), u8("Low Harbour")) }),
        item("Gulls - Ferries", Status::notFound()), item("skipped", Status::notFound(), false),
        item("waiting", Status::pending()) });
    sheet();
    auto *add = find<QPushButton>(&review(), "add");
    EXPECT_EQ(add->text(), u8("Add 2 Records"));
    find<QLineEdit>(&review(), "location")->setText(u8("Shelf A"));
    // setText does not emit textEdited, so it is emitted by hand for the pane to pass the value to
    // the matcher.
    emit find<QLineEdit>(&review(), "location")->textEdited(u8("Shelf A"));
    auto *media = find<QComboBox>(&review(), "media");
    media->setCurrentIndex(media->findText(u8("VG+")));
    emit media->activated(media->currentIndex());
    EXPECT_EQ(matcher.location(), u8("Shelf A"));
    EXPECT_EQ(matcher.mediaCondition(), Grading::veryGoodPlus);

    // A held photo reading keeps the matcher busy while Add runs, so the sheet must stay open
    // after adding.
    matcher.enqueue({ photo("later.jpg") }, PhotoLayout::automatic);
    ASSERT_TRUE(analyzer.waitUntilWaiting());
    add->click();
    EXPECT_EQ(storedCount(), 2);
    SQLite::Database db = peer();
    // Ordered by title, so the comparison does not depend on insertion order.
    SQLite::Statement rows(db, "SELECT title, location, mediaConditionRaw FROM records ORDER BY title");
    QStringList stored;
    while (rows.executeStep())
        stored.append(QString::fromStdString(rows.getColumn(0).getString() + "|"
            + rows.getColumn(1).getString() + "|" + rows.getColumn(2).getString()));
    // The notFound line is stored as typed, titled from its parsed line ("Gulls - Ferries" gives
    // "Ferries"). Both records carry the shared location and grade.
    EXPECT_EQ(stored, (QStringList { u8("Ferries|Shelf A|VG+"), u8("Low Harbour|Shelf A|VG+") }));
    EXPECT_EQ(itemLines(), (QStringList { u8("skipped"), u8("waiting") }));
    EXPECT_TRUE(sheet().isVisible());
    EXPECT_EQ(text(&review(), "addedMessage"),
        u8("Added 2 records. Artwork and tracklists are downloading in the background."));
    EXPECT_EQ(add->text(), u8("Add 0 Records"));
    EXPECT_FALSE(add->isEnabled());
    analyzer.release();
    ASSERT_TRUE(waitUntilIdle());
}

// What Add says follows what was stored: nothing (with the store's reason), some (with how
// many could not be saved), or all; the artwork sentence only when something was added.
TEST_F(BatchSheetTest, AddSaysWhatWasStoredAndWhatWasNot)
{
    // The store refuses records titled "boom", and `refused` gives its item a candidate with that
    // title, so each round controls how many saves fail.
    openStore();
    refuseTitle("boom");
    const auto refused = [](const char *line) {
        return item(line, Status::matched(), true, { candidate(u8(line), u8("A"), u8("boom")) });
    };
    const auto fine = [](const char *line) {
        return item(line, Status::matched(), true, { candidate(u8(line), u8("A"), u8(line)) });
    };
    sheet();
    auto *add = find<QPushButton>(&review(), "add");

    matcher.setItems({ refused("1"), refused("2") });
    add->click();
    const QString none = text(&review(), "addedMessage");
    EXPECT_TRUE(none.startsWith(u8("No records were added. "))) << none.toStdString();
    EXPECT_TRUE(none.contains(u8("disk refused"))) << none.toStdString();
    EXPECT_FALSE(none.contains(u8("Artwork")));
    EXPECT_EQ(storedCount(), 0);

    // Two of four are refused: the message gives both counts and keeps the artwork sentence.
    matcher.setItems({ refused("3"), fine("4"), fine("5"), refused("6") });
    add->click();
    EXPECT_EQ(text(&review(), "addedMessage"),
        u8("Added 2 records; 2 couldn't be saved. Artwork and tracklists are downloading in the "
           "background."));
    EXPECT_EQ(storedCount(), 2);

    // One of each: "record" is singular here.
    matcher.setItems({ refused("7"), fine("8") });
    add->click();
    EXPECT_EQ(text(&review(), "addedMessage"),
        u8("Added 1 record; 1 couldn't be saved. Artwork and tracklists are downloading in the "
           "background."));
}

// Adding the last item leaves nothing to review, so the sheet closes as accepted. addIncluded
// returns how many were stored.
TEST_F(BatchSheetTest, AddingTheLastItemsClosesTheSheet)
{
    openStore();
    matcher.setItems({ item("Gulls - Ferries", Status::notFound()) });
    sheet();
    EXPECT_EQ(buttonText(&review(), "add"), u8("Add 1 Record"));
    EXPECT_EQ(sheet().addIncluded(), 1);
    EXPECT_EQ(storedCount(), 1);
    EXPECT_FALSE(sheet().isVisible());
    EXPECT_EQ(sheet().result(), QDialog::Accepted);
}

TEST_F(BatchSheetTest, UndoDeletesTheAddedRecordAndSendsTheItemBackToReview)
{
    // The record is inserted and saved directly, so the added item can point at a real record id
    // for Undo to delete.
    ModelContext &store = openStore();
    auto record = std::make_unique<Record>();
    record->setTitle(u8("Low Harbour"));
    const QUuid recordID = store.insert(std::move(record))->id();
    store.save();
    ASSERT_EQ(storedCount(), 1);
    matcher.setItems({ added("Low Harbour", recordID) });
    const QUuid id = matcher.items().first().id;
    sheet();
    BatchItemRow *row = review().row(id);
    EXPECT_FALSE(find<QWidget>(row, "include")->isEnabled());
    EXPECT_FALSE(find<QWidget>(row, "picker")->isVisibleTo(row));
    // The same row widget is checked after Undo: it updates in place to show the picker and hide
    // Undo.
    find<QAbstractButton>(row, "undo")->click();
    EXPECT_EQ(storedCount(), 0);
    EXPECT_EQ(matcher.item(id)->status, Status::needsReview());
    EXPECT_FALSE(matcher.item(id)->include);
    EXPECT_FALSE(find<QWidget>(row, "undo")->isVisibleTo(row));
    EXPECT_TRUE(find<QWidget>(row, "picker")->isVisibleTo(row));
    EXPECT_EQ(filterTitles().at(1), u8("Added (0)"));
}

// Sixty items with two pressings each make the list scrollable and give every picker a choice to
// change.
TEST_F(BatchSheetTest, TheWheelScrollsPastPickersWithoutTheFocus)
{
    QList<BatchItem> items = numberedItems(60, [](int) { return Status::matched(); });
    for (BatchItem &item : items)
        item.candidates.append(candidate(QStringLiteral("other-") + item.line, u8("B"), u8("Other")));
    matcher.setItems(items);
    sheet();
    QApplication::processEvents();
    QScrollBar *bar = listOf(review())->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum() / 2);
    QApplication::processEvents();
    // Focus goes to the location field, so no picker holds the focus when the wheel turns.
    find<QLineEdit>(&review(), "location")->setFocus();

    BatchItemRow *row = rowsInSight(review()).at(1);
    auto *picker = row->findChild<QComboBox *>(QStringLiteral("picker"));
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(picker->isVisible());
    const QUuid id = row->id();
    const std::optional<QString> chosen = matcher.item(id)->chosenID;
    const int before = bar->value();
    // Without the focus the wheel scrolls the list (value grows) and leaves the pressing alone.
    turnWheel(picker, -1);
    EXPECT_GT(bar->value(), before);
    EXPECT_EQ(matcher.item(id)->chosenID, chosen);

    // The shared grades over the list do not change either.
    auto *media = find<QComboBox>(&review(), "media");
    const Grading grade = matcher.mediaCondition();
    turnWheel(media, -1);
    EXPECT_EQ(matcher.mediaCondition(), grade);
    // StrongFocus rather than WheelFocus, so the wheel does not hand the shared grade picker the
    // focus.
    EXPECT_EQ(media->focusPolicy(), Qt::StrongFocus);

    // With the focus, the wheel picks another pressing.
    row = rowsInSight(review()).at(1);
    picker = row->findChild<QComboBox *>(QStringLiteral("picker"));
    picker->setFocus();
    const std::optional<QString> pressing = matcher.item(row->id())->chosenID;
    turnWheel(picker, -1);
    EXPECT_NE(matcher.item(row->id())->chosenID, pressing);
}

// With 300 items, fewer than 40 row widgets must exist, so rows are made only for what is in
// sight.
TEST_F(BatchSheetTest, ALongListScrolledToItsEndShowsTheLastItems)
{
    matcher.setItems(numberedItems(
        300, [](int i) { return i % 2 == 0 ? Status::matched() : Status::notFound(); }));
    sheet();
    QApplication::processEvents();
    QAbstractScrollArea *list = listOf(review());
    // Only the rows in sight have widgets.
    EXPECT_LT(list->viewport()->findChildren<BatchItemRow *>().size(), 40);
    expectRowsShowTheirItems(review(), matcher);
    EXPECT_EQ(rowsInSight(review()).first()->y(), 0);

    QScrollBar *bar = list->verticalScrollBar();
    // Scrolls in steps of 500 so rows are reused many times before the final jump to the end.
    for (int value = 0; value < bar->maximum(); value += 500)
        bar->setValue(value);
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    expectRowsShowTheirItems(review(), matcher);
    const QList<BatchItemRow *> rows = rowsInSight(review());
    EXPECT_EQ(rows.last()->id(), matcher.items().last().id);
    // At the end, the last row's bottom edge meets the viewport's last pixel row.
    EXPECT_EQ(rows.last()->geometry().bottom(), list->viewport()->height() - 1);

    // Back at the top, recycled rows show the first items again.
    BatchItemRow *first = review().row(matcher.items().first().id);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->y(), 0);
    expectRowsShowTheirItems(review(), matcher);
}

TEST_F(BatchSheetTest, AFilterChangeWithRowsScrolledOffKeepsCountsAndDeletesTheRowShown)
{
    // 120 items, every third needing review, give 40 under Review and 80 matched.
    matcher.setItems(numberedItems(
        120, [](int i) { return i % 3 == 0 ? Status::needsReview() : Status::matched(); }));
    sheet().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet()));
    // Item 1 is matched, so the Review filter will hide the row that holds the focus.
    find<QWidget>(review().row(matcher.items().at(1).id), "include")->setFocus();
    // Asking for the last item's row scrolls to the end, so the focused row is off screen when the
    // filter changes.
    ASSERT_NE(review().row(matcher.items().last().id), nullptr);
    review().setFilter(Filter::review);
    // The focused line, scrolled off, is filtered out: the row widgets shown again have no focus.
    for (BatchItemRow *row : listOf(review())->viewport()->findChildren<BatchItemRow *>())
        EXPECT_FALSE(row->isAncestorOf(QApplication::focusWidget())) << row->id().toString().toStdString();
    EXPECT_EQ(filterTitles(),
        (QStringList { u8("All (120)"), u8("Added (0)"), u8("Needs Review (40)"),
            u8("Not Found (0)"), u8("Matched (80)") }));
    EXPECT_EQ(review().filteredIDs().size(), 40);
    expectRowsShowTheirItems(review(), matcher);

    const QUuid lastShown = review().filteredIDs().last();
    // The last shown item is index 39 of 40 in the filtered list.
    EXPECT_EQ(review().filteredIDs().indexOf(lastShown), 39);
    QTest::keyClick(review().row(lastShown), Qt::Key_Delete);
    EXPECT_EQ(matcher.item(lastShown), nullptr);
    // Delete removes the item from the matcher as well, and the Review count drops from 40 to 39.
    EXPECT_EQ(matcher.items().size(), 119);
    EXPECT_EQ(filterTitles().at(2), u8("Needs Review (39)"));
    EXPECT_FALSE(review().isShown(lastShown));
    expectRowsShowTheirItems(review(), matcher);
    // Rows the filter hides are none of the rows in sight.
    for (const BatchItem &i : matcher.items())
        EXPECT_EQ(review().isShown(i.id), i.status.kind == Kind::needsReview)
            << i.line.toStdString();

    review().setFilter(Filter::all);
    expectRowsShowTheirItems(review(), matcher);
    EXPECT_EQ(review().row(matcher.items().first().id)->y(), 0);
    expectRowsShowTheirItems(review(), matcher);
}

// Eighty items make the first row's widget scroll off and be reused. fetch runs on pool threads,
// hence the atomics. Only the first item's URL blocks until released, and it returns red while
// every other URL returns blue.
TEST_F(BatchSheetTest, ARecycledRowShowsItsNewItemsThumbnailNotALateOne)
{
    matcher.setItems(numberedItems(80, [](int) { return Status::matched(); }));
    const QUrl slow = matcher.items().first().candidates.first().thumbnailURL.value();
    const QByteArray red = solidPNG(Qt::red);
    const QByteArray blue = solidPNG(Qt::blue);
    const QUrl second = matcher.items().at(1).candidates.first().thumbnailURL.value();
    std::atomic<bool> released = false;
    std::atomic<int> secondFetches = 0;
    QThreadPool pool;
    // The first item's download answers only after its row was recycled.
    const auto fetch = [&](const QUrl &url, std::stop_token) {
        if (url == second)
            ++secondFetches;
        if (url != slow)
            return blue;
        while (!released)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return red;
    };
    // Declared after the pool so it is destroyed first. An early ASSERT return then still unblocks
    // the fetch before the pool's destructor waits for its threads.
    struct Release
    {
        std::atomic<bool> &flag;
        ~Release() { flag = true; }
    } release { released };

    BatchReviewPane pane(&matcher, fetch, &pool);
    pane.resize(900, 500);
    pane.show();
    BatchItemRow *first = pane.row(matcher.items().first().id);
    ASSERT_NE(first, nullptr);
    auto *secondCover = pane.row(matcher.items().at(1).id)->findChild<DataCover *>(u8("thumbnail"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return centreOf(secondCover) == QColor(Qt::blue); }));
    // Asking for the last row scrolls to the end, and the first row widget is reused for another
    // item before the red download finishes.
    ASSERT_NE(pane.row(matcher.items().last().id), nullptr);
    EXPECT_NE(first->id(), matcher.items().first().id);
    released = true;
    pool.waitForDone();
    QApplication::processEvents();
    // Two passes let queued download results reach the GUI thread and the rows.
    QApplication::processEvents();
    // Covers are decoded off the GUI thread: the rows show theirs once decoding is over.
    const auto decoded = [&pane] {
        for (BatchItemRow *row : rowsInSight(pane)) {
            if (row->findChild<DataCover *>(u8("thumbnail"))->isDecoding())
                return false;
        }
        return true;
    };
    ASSERT_TRUE(QTest::qWaitFor(decoded));
    expectRowsShowTheirItems(pane, matcher);
    // Every cover in sight is blue: the late red answer for the first item never lands on the
    // reused row.
    for (BatchItemRow *row : rowsInSight(pane))
        EXPECT_EQ(centreOf(row->findChild<DataCover *>(u8("thumbnail"))), QColor(Qt::blue));

    // Back in sight, a cover downloaded before shows without a second download.
    BatchItemRow *again = pane.row(matcher.items().at(1).id);
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(decoded));
    EXPECT_EQ(centreOf(again->findChild<DataCover *>(u8("thumbnail"))), QColor(Qt::blue));
    pool.waitForDone();
    EXPECT_EQ(secondFetches, 1);
}

TEST_F(BatchSheetTest, TabMovesThroughTheRowsInListOrder)
{
    // notFound items have no picker, so Tab moves from one row's switch straight to the next row.
    matcher.setItems(numberedItems(50, [](int) { return Status::notFound(); }));
    sheet().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet()));
    const QList<BatchItem> &items = matcher.items();
    find<QWidget>(review().row(items.first().id), "include")->setFocus();
    // Walks up from the focused widget to the row that contains it, or returns null outside the
    // list.
    const auto focusedRow = [] {
        for (QWidget *widget = QApplication::focusWidget(); widget;
             widget = widget->parentWidget()) {
            if (auto *row = qobject_cast<BatchItemRow *>(widget))
                return row;
        }
        return static_cast<BatchItemRow *>(nullptr);
    };
    for (qsizetype i = 1; i < items.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_NE(focusedRow(), nullptr) << i;
        ASSERT_EQ(focusedRow()->id(), items.at(i).id) << i;
        // Each row reached by Tab must be scrolled into sight.
        EXPECT_TRUE(rowsInSight(review()).contains(focusedRow())) << i;
    }
    // Past the last row the focus leaves the list, and comes back to it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(focusedRow(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    ASSERT_NE(focusedRow(), nullptr);
    EXPECT_EQ(focusedRow()->id(), items.last().id);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    ASSERT_NE(focusedRow(), nullptr);
    EXPECT_EQ(focusedRow()->id(), items.at(items.size() - 2).id);
}

TEST_F(BatchSheetTest, EveryControlOfTheReviewHasTheNameASightedUserReads)
{
    // The sample items plus an added and a failed item put Undo and Retry on screen. The tall
    // sheet keeps every row in sight, so every control exists.
    QList<BatchItem> items = DebugHooks::sampleBatchItems();
    items.append(added("Ana Lua - Low Harbour"));
    items.append(item("Ana Lua - High Water", Status::failed(u8("The Discogs server is busy."))));
    matcher.setItems(items);
    sheet().resize(900, 1400);
    QApplication::processEvents();
    ASSERT_EQ(rowsInSight(review()).size(), items.size());

    const QList<AccessibleControl> controls = accessibleControls(&sheet());
    // Prints the accessible controls, so a failing run shows what was found.
    std::cout << listing(controls);
    QList<AccessibleControl> rowControls;
    for (const AccessibleControl &control : controls) {
        for (QObject *object = control.object; object; object = object->parent()) {
            if (qobject_cast<BatchItemRow *>(object)) {
                rowControls.append(control);
                break;
            }
        }
    }
    // A switch on every row, a pressing picker on the three with candidates, Undo and Retry.
    EXPECT_EQ(rowControls.size(), items.size() + 3 + 2);
    expectNamedAndDistinct(controls, rowControls);

    const auto named = [&controls](const QString &name) {
        for (const AccessibleControl &control : controls) {
            if (control.name == name)
                return roleName(control.role);
        }
        return QStringLiteral("missing");
    };
    const struct
    {
        const char *name;
        const char *role;
    } cases[] = {
        { "Add Marta Kell - Northern Lights", "CheckBox" },
        { "Pressing for songs for rain", "ComboBox" },
        { "Undo Ana Lua - Low Harbour", "Button" },
        { "Retry Ana Lua - High Water", "Button" },
        { "Media", "ComboBox" },
        { "Sleeve", "ComboBox" },
        { "Location", "EditableText" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(named(u8(c.name)), u8(c.role)) << c.name;
    for (const QString &title : filterTitles())
        EXPECT_EQ(named(title), u8("RadioButton")) << title.toStdString();
    // The filters are one group named by its hidden label.
    QAccessibleInterface *show
        = QAccessible::queryAccessibleInterface(find<QWidget>(&review(), "filterPicker"));
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(show->role(), QAccessible::Grouping);
    EXPECT_EQ(show->text(QAccessible::Name), u8("Show"));
    QStringList segments;
    for (int i = 0; i < show->childCount(); ++i)
        segments.append(show->child(i)->text(QAccessible::Name));
    EXPECT_EQ(segments, filterTitles());
    // A pressing picker is named by its row's line and reads the chosen pressing.
    QAccessibleInterface *pressing = QAccessible::queryAccessibleInterface(
        find<QComboBox>(review().row(matcher.items().first().id), "picker"));
    ASSERT_NE(pressing, nullptr);
    EXPECT_EQ(spokenName(pressing), u8("Pressing for ") + matcher.items().first().line);
    EXPECT_EQ(pressing->text(QAccessible::Name),
        find<QComboBox>(review().row(matcher.items().first().id), "picker")->currentText());
    QAccessibleInterface *media
        = QAccessible::queryAccessibleInterface(find<QComboBox>(&review(), "media"));
    // The media picker reports its value as the dash it shows.
    EXPECT_EQ(media->text(QAccessible::Value), u8("—"));

    // The input screen's list editor and photo layout picker are named by what shows beside them.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(find<QWidget>(&input(), "editor"))
                  ->text(QAccessible::Name),
        u8("One record per line…"));
    QAccessibleInterface *layout
        = QAccessible::queryAccessibleInterface(find<QWidget>(&input(), "photoLayout"));
    EXPECT_EQ(spokenName(layout), u8("Photos show"));
    EXPECT_EQ(layout->text(QAccessible::Name), u8("Detect Automatically"));
}

// Opening and closing a picker's popup once sets up the state in which new rows join the focus
// chain.
TEST_F(BatchSheetTest, AnOpenedPressingPickerLeavesTheFocusChainQuiet)
{
    matcher.setItems(DebugHooks::sampleBatchItems());
    QApplication::processEvents();
    auto *picker = find<QComboBox>(review().row(matcher.items().first().id), "picker");
    picker->showPopup();
    picker->hidePopup();
    QStringList warnings;
    // A static pointer, because a QtMessageHandler is a plain function pointer and the lambda
    // cannot capture.
    static QStringList *collected = nullptr;
    collected = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &message) {
            if (message.contains(QStringLiteral("setTabOrder")))
                collected->append(message);
        });
    // New rows come into sight and join the focus chain.
    matcher.setItems(DebugHooks::sampleBatchItems());
    QApplication::processEvents();
    // The previous handler is restored before the check, so a failing expectation is logged
    // normally.
    qInstallMessageHandler(previous);
    EXPECT_EQ(warnings, QStringList());
}

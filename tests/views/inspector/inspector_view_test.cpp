/*
 * Tests how InspectorView picks its page from a selection: statistics for none, detail for one,
 * multi-selection for several. Ids unknown to the library are ignored, and removals shrink the
 * selection. Metadata lookups come from a GatedLookup factory, so refreshes answer only once the
 * test opens the gate. The fixture's calls records which actions the multi-selection buttons pass
 * on.
 */
#include "views/inspector/inspector_view.h"

#include "views/inspector/gated_lookup.h"
#include "views/library_fixture.h"

#include "views/inspector/collection_statistics_view.h"
#include "views/inspector/multi_selection_view.h"
#include "views/inspector/record_detail_view.h"

#include <QLabel>
#include <QPalette>
#include <QPushButton>

#include <algorithm>

using namespace vorla;
using namespace vorla::test;

namespace {

class InspectorTest : public LibraryTest
{
protected:
    GatedLookup lookup;
    // Members are initialised in declaration order, so lookup exists before its factory is handed
    // to the inspector.
    InspectorView inspector { context.get(), settings, calls.actions(), lookup.factory() };

    // Dates set days apart make newest-first orders predictable in the tests below.
    Record *addAt(const QString &title, int daysAgo)
    {
        Record *record = add(title);
        record->setDateAdded(QDateTime::currentDateTimeUtc().addDays(-daysAgo));
        return record;
    }
};

} // namespace

TEST_F(InspectorTest, ShowsDetailForOneSelectedRecordMultiForSeveralStatisticsForNone)
{
    Record *older = addAt(QStringLiteral("Older"), 3);
    Record *newer = addAt(QStringLiteral("Newer"), 1);
    EXPECT_EQ(inspector.page(), InspectorView::Page::statistics);

    inspector.setSelection({ older->id() });
    ASSERT_EQ(inspector.page(), InspectorView::Page::detail);
    EXPECT_EQ(inspector.currentWidget(), inspector.detailView());
    EXPECT_EQ(inspector.detailView()->recordID(), older->id());

    inspector.setSelection({ older->id(), newer->id() });
    ASSERT_EQ(inspector.page(), InspectorView::Page::multiSelection);
    // Newest first, so the newest is on top of the stack.
    EXPECT_EQ(
        inspector.multiSelectionView()->records(), (QList<QUuid> { newer->id(), older->id() }));
    // Once another page is showing, the inspector no longer has a detail view.
    EXPECT_EQ(inspector.detailView(), nullptr);

    inspector.setSelection({});
    EXPECT_EQ(inspector.page(), InspectorView::Page::statistics);
    EXPECT_EQ(inspector.currentWidget(), inspector.statisticsView());
}

TEST_F(InspectorTest, StaleIdsAreIgnoredAndDeletionsFollowed)
{
    Record *kept = add(QStringLiteral("Kept"));
    Record *removed = add(QStringLiteral("Removed"));
    // The random id matches no record, so only one selected record is left and the detail page is
    // shown.
    inspector.setSelection({ kept->id(), QUuid::createUuid() });
    EXPECT_EQ(inspector.page(), InspectorView::Page::detail);

    inspector.setSelection({ kept->id(), removed->id() });
    EXPECT_EQ(inspector.page(), InspectorView::Page::multiSelection);
    // Removing a selected record shrinks the selection: two records leave one for the detail page,
    // and none brings back statistics.
    context->remove(removed->id());
    EXPECT_EQ(inspector.page(), InspectorView::Page::detail);
    context->remove(kept->id());
    EXPECT_EQ(inspector.page(), InspectorView::Page::statistics);
}

TEST_F(InspectorTest, ANewRecordStartsAFreshDetailView)
{
    Record *first = add(QStringLiteral("First"));
    Record *second = add(QStringLiteral("Second"));
    first->setBarcode(QStringLiteral("1"));
    // The gate is opened with an empty answer, and the refresh must end with an error line.
    lookup.answer(std::nullopt);
    lookup.open();
    inspector.setSelection({ first->id() });
    RecordDetailView *view = inspector.detailView();
    view->refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->refreshError().has_value(); }, 5000));
    // The same record again keeps the view and its error line.
    inspector.setSelection({ first->id(), QUuid::createUuid() });
    EXPECT_EQ(inspector.detailView(), view);
    // A different record must get a new detail view, so the error from the first record does not
    // carry over.
    inspector.setSelection({ second->id() });
    ASSERT_NE(inspector.detailView(), nullptr);
    EXPECT_EQ(inspector.detailView()->recordID(), second->id());
    EXPECT_EQ(inspector.detailView()->refreshError(), std::nullopt);
}

TEST_F(InspectorTest, MultiSelectionActsOnAllSelectedRecords)
{
    QList<QUuid> ids;
    for (int i = 0; i < 10; ++i) {
        // Record i is i days old, so ids is in newest-first order and the cover stack shows its
        // first three.
        Record *record = addAt(QStringLiteral("R%1").arg(i), i);
        record->setIsFavorite(i % 2 == 0);
        ids.append(record->id());
    }
    inspector.setSelection(QSet<QUuid>(ids.begin(), ids.end()));
    MultiSelectionView *view = inspector.multiSelectionView();
    EXPECT_EQ(view->findChild<QLabel *>(QStringLiteral("selectionCount"))->text(),
        QStringLiteral("10 records selected"));
    EXPECT_EQ(view->findChild<CoverStack *>(QStringLiteral("coverStack"))->shown(), ids.mid(0, 3));

    // Half the records start as favourites, and after the click all of them must be favourites.
    view->findChild<QPushButton *>(QStringLiteral("favoritesButton"))->click();
    for (const QUuid &id : ids)
        EXPECT_TRUE(context->record(id)->isFavorite());
    view->findChild<QPushButton *>(QStringLiteral("refreshButton"))->click();
    EXPECT_EQ(calls.refreshed, ids);
    // Deleting is shown as destructive: red text and symbol, unlike the other actions.
    auto *remove = view->findChild<QPushButton *>(QStringLiteral("deleteButton"));
    EXPECT_EQ(remove->text(), QStringLiteral("Delete…"));
    const QColor text = remove->palette().color(QPalette::ButtonText);
    EXPECT_GT(text.red(), 2 * std::max(text.green(), text.blue()));
    EXPECT_NE(text,
        view->findChild<QPushButton *>(QStringLiteral("refreshButton"))
            ->palette()
            .color(QPalette::ButtonText));
    const QImage symbol = remove->icon().pixmap(16, 16).toImage();
    int redPixels = 0;
    for (int y = 0; y < symbol.height(); ++y) {
        for (int x = 0; x < symbol.width(); ++x) {
            const QColor pixel = symbol.pixelColor(x, y);
            redPixels
                += pixel.alpha() > 128 && pixel.red() > 2 * std::max(pixel.green(), pixel.blue());
        }
    }
    EXPECT_GT(redPixels, 0);
    // Deleting goes through the recorded action with the ids in order. The library still holds all
    // ten, and the earlier favourite change must already be saved.
    remove->click();
    EXPECT_EQ(calls.deleted, ids);
    EXPECT_EQ(context->records().size(), 10);
    expectSaved(ids.last(), [](const Record &stored) { EXPECT_TRUE(stored.isFavorite()); });
}

TEST_F(InspectorTest, CoverStackDrawsPlaceholdersWithoutCovers)
{
    Record *a = add(QStringLiteral("A"), QStringLiteral("Artist"));
    Record *b = add(QStringLiteral("B"), QStringLiteral("Artist"));
    // Only a gets a cover, a solid blue 60×60 PNG; b is drawn as a placeholder.
    a->setCover(encodedImage(60, 60, "PNG", Qt::blue));
    inspector.setSelection({ a->id(), b->id() });
    auto *stack = inspector.multiSelectionView()->findChild<CoverStack *>();
    EXPECT_EQ(stack->shown().size(), 2);
    stack->resize(300, 190);
    // The front cover (the newest, b: a placeholder) covers the middle; a's blue edge shows
    // on the left, turned and moved behind it, once decoded.
    auto blue = [&] {
        QImage drawn(stack->size(), QImage::Format_ARGB32);
        drawn.fill(Qt::transparent);
        stack->render(&drawn);
        int count = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width() / 2; ++x) {
                const QColor c = drawn.pixelColor(x, y);
                count += (c.blue() > 180 && c.red() < 80 && c.green() < 80) ? 1 : 0;
            }
        return count;
    };
    // The cover shows up only once it is decoded, so the drawing is polled until enough blue
    // appears.
    ASSERT_TRUE(QTest::qWaitFor([&] { return blue() > 50; }, 5000));
    EXPECT_GT(blue(), 50);
}

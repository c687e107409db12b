/*
 * Tests CollectionModel, a Qt item model that shows records held by a ModelContext as rows with a
 * fixed set of columns. Records are owned by the context. The model is handed pointers through
 * setRecords, and the tests check that it follows later record edits and context removals without
 * being told again. Each test watches what the model emits (modelReset, dataChanged) and reads
 * cells per role, so row contents, signal counts and role texts are pinned down together. Headers
 * map some columns to sort keys, and sort() only emits sortRequested rather than reordering rows.
 */
#include "views/collection/collection_model.h"

#include "models/model_context.h"
#include "models/record.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vorla;

namespace {

// The context takes ownership through insert and returns the pointer it keeps, which stays usable
// while the record is in the context.
Record *addRecord(ModelContext &context, const QString &title, const QString &artist = {})
{
    auto record = std::make_unique<Record>();
    record->setTitle(title);
    record->setArtist(artist);
    return context.insert(std::move(record));
}

QString cell(const CollectionModel &model, int row, int column, int role = Qt::DisplayRole)
{
    // An invalid index or an invalid variant both come back as an empty string, so this helper
    // cannot tell empty text from no data.
    return model.data(model.index(row, column), role).toString();
}

} // namespace

// In Fatal mode the tester checks the model's invariants on every signal it emits, so each step
// below must emit consistent row and reset signals or the test aborts.
TEST(CollectionModel, PassesTheItemModelTesterThroughChanges)
{
    ModelContext context;
    CollectionModel model(&context);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    Record *a = addRecord(context, QStringLiteral("A"));
    Record *b = addRecord(context, QStringLiteral("B"));
    Record *c = addRecord(context, QStringLiteral("C"));
    model.setRecords({a, b, c});
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), CollectionModel::kColumns);
    // Going from {a, b, c} to {c, a} moves c to row 0 and drops b, which rowOf then reports as -1.
    model.setRecords({c, a});
    EXPECT_EQ(model.rowOf(c->id()), 0);
    EXPECT_EQ(model.rowOf(b->id()), -1);
    a->setTitle(QStringLiteral("A2"));
    // b is no longer shown, so the refresh includes an id with no row, and the tester still has to
    // find the emitted signals consistent.
    model.refreshRecords({a->id(), b->id()});
    // A record removed from the context leaves its row at once.
    context.remove(a->id());
    // Only c is left, so row 1 is past the end: recordAt gives nullptr and data on that index
    // gives an invalid variant.
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.recordAt(1), nullptr);
    EXPECT_FALSE(model.data(model.index(1, CollectionModel::title)).isValid());
    model.setRecords({});
    EXPECT_EQ(model.rowCount(), 0);
}

// Setting the same records in the same order emits nothing. An edit to a shown record emits one
// dataChanged for its whole row, and an edit to a record with no row emits nothing.
TEST(CollectionModel, UnchangedRowsAreNotResetAndEditsAnnounceTheirRowOnly)
{
    ModelContext context;
    CollectionModel model(&context);
    Record *a = addRecord(context, QStringLiteral("A"));
    Record *b = addRecord(context, QStringLiteral("B"));
    Record *hidden = addRecord(context, QStringLiteral("Hidden"));
    model.setRecords({a, b});
    // The spies are attached after the first setRecords, so only the repeat call and the later
    // edits are counted.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    model.setRecords({a, b});
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(changes.count(), 0);

    b->setIsFavorite(true);
    ASSERT_EQ(changes.count(), 1);
    // b sits at row 1, so the changed range runs from column 0 to the last column of that row.
    EXPECT_EQ(changes.at(0).at(0).value<QModelIndex>(), model.index(1, 0));
    EXPECT_EQ(changes.at(0).at(1).value<QModelIndex>(), model.index(1, CollectionModel::kColumns - 1));
    hidden->setTitle(QStringLiteral("Still hidden")); // no row shows it
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(resets.count(), 0);
}

// Removing a record that no row shows emits no reset. Removing two shown records in one call emits
// exactly one reset, and the remaining rows keep their order: d, a, c, b without d and c gives a,
// b.
TEST(CollectionModel, RemovedRecordsLeaveTheirRowsInOneResetAndTheRestNeedsNoOther)
{
    ModelContext context;
    CollectionModel model(&context);
    Record *a = addRecord(context, QStringLiteral("A"));
    Record *b = addRecord(context, QStringLiteral("B"));
    Record *c = addRecord(context, QStringLiteral("C"));
    Record *d = addRecord(context, QStringLiteral("D"));
    Record *hidden = addRecord(context, QStringLiteral("Hidden"));
    model.setRecords({d, a, c, b});
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    context.remove(hidden->id()); // no row shows it
    EXPECT_EQ(resets.count(), 0);
    context.remove(QList<QUuid>{d->id(), c->id()});
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model.ids(), (QList<QUuid>{a->id(), b->id()}));
    // b moves from row 3 to row 1 once d and c are gone.
    EXPECT_EQ(model.rowOf(b->id()), 1);
    EXPECT_EQ(cell(model, 0, CollectionModel::title), QStringLiteral("A"));
    // The list passed matches the rows the removal already left, so no further reset follows.
    model.setRecords({a, b});
    EXPECT_EQ(resets.count(), 1);
}

// Display cells show stored text unchanged, leading spaces included. The role texts for a record
// with no title or artist fall back to fixed wording. The condition cell joins media and sleeve
// grades with " / ", each shown as an em dash when absent.
TEST(CollectionModel, CellsShowStoredTextsVerbatim)
{
    ModelContext context;
    CollectionModel model(&context);
    Record *empty = addRecord(context, {});
    Record *full = addRecord(context, QStringLiteral("  Kind of Blue"), QStringLiteral("Miles Davis"));
    full->setYear(1959);
    full->setLabel(QStringLiteral("Columbia"));
    full->setCatalogNumber(QStringLiteral("CL 1355"));
    full->setFormat(QStringLiteral("Vinyl, LP"));
    full->setMediaConditionRaw(QStringLiteral("VG+"));
    full->setSleeveConditionRaw(QStringLiteral("Mint"));
    full->setRating(4);
    full->setIsFavorite(true);
    model.setRecords({empty, full});

    for (int column : {CollectionModel::artist, CollectionModel::title, CollectionModel::year,
                       CollectionModel::label, CollectionModel::catalogNumber, CollectionModel::format}) {
        // SCOPED_TRACE adds the column number to any failure inside the loop.
        SCOPED_TRACE(column);
        EXPECT_EQ(cell(model, 0, column), QString());
    }
    // The empty record has neither grade set, so both halves are the em dash.
    EXPECT_EQ(cell(model, 0, CollectionModel::condition), QStringLiteral("\u2014 / \u2014"));
    EXPECT_EQ(cell(model, 0, 0, CollectionModel::TitleRole), QStringLiteral("Untitled"));
    EXPECT_EQ(cell(model, 0, 0, CollectionModel::ArtistRole), QStringLiteral("Unknown Artist"));
    EXPECT_EQ(cell(model, 0, 0, CollectionModel::YearTextRole), QString());
    EXPECT_EQ(cell(model, 0, 0, CollectionModel::GradeTextRole), QString());

    EXPECT_EQ(cell(model, 1, CollectionModel::title), QStringLiteral("  Kind of Blue"));
    EXPECT_EQ(cell(model, 1, 0, CollectionModel::TitleRole), QStringLiteral("  Kind of Blue"));
    EXPECT_EQ(cell(model, 1, CollectionModel::year), QStringLiteral("1959"));
    EXPECT_EQ(cell(model, 1, CollectionModel::catalogNumber), QStringLiteral("CL 1355"));
    // An unknown stored grade shows as not graded.
    EXPECT_EQ(cell(model, 1, CollectionModel::condition), QStringLiteral("VG+ / \u2014"));
    EXPECT_EQ(cell(model, 1, 0, CollectionModel::GradeTextRole), QStringLiteral("VG+"));
    // A rating of 4 is spoken as a count out of five for screen readers.
    EXPECT_EQ(cell(model, 1, CollectionModel::rating, Qt::AccessibleTextRole), QStringLiteral("4 of 5 stars"));
    EXPECT_TRUE(model.data(model.index(1, 0), CollectionModel::FavoriteRole).toBool());
    // SeedRole is built from the artist and the stored title.
    EXPECT_EQ(cell(model, 1, 0, CollectionModel::SeedRole), QStringLiteral("Miles Davis  Kind of Blue"));
    // The test only checks that some text appears, because the date added is not set here.
    EXPECT_FALSE(cell(model, 1, CollectionModel::added).isEmpty());
}

// Each row of the table gives a column, its header text and its sort key if it has one. Columns
// with a key round-trip through columnForSortKey, and sorting on a keyed column emits one
// sortRequested. Columns without a key emit nothing.
TEST(CollectionModel, HeadersAndTheirSortKeys)
{
    ModelContext context;
    CollectionModel model(&context);
    const struct {
        int column;
        const char *title;
        std::optional<SortKey> key;
    } cases[] = {
        {CollectionModel::cover, "", std::nullopt},
        {CollectionModel::artist, "Artist", SortKey::artist},
        {CollectionModel::title, "Title", SortKey::title},
        {CollectionModel::year, "Year", SortKey::year},
        {CollectionModel::label, "Label", SortKey::label},
        {CollectionModel::catalogNumber, "Cat #", std::nullopt},
        {CollectionModel::format, "Format", std::nullopt},
        {CollectionModel::condition, "Condition", std::nullopt},
        {CollectionModel::rating, "Rating", SortKey::rating},
        {CollectionModel::added, "Added", SortKey::dateAdded},
    };
    QSignalSpy requests(&model, &CollectionModel::sortRequested);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(model.headerData(c.column, Qt::Horizontal).toString(), QString::fromUtf8(c.title));
        EXPECT_EQ(CollectionModel::sortKeyForColumn(c.column), c.key);
        if (c.key) {
            EXPECT_EQ(CollectionModel::columnForSortKey(*c.key), c.column);
        }
        // The spy is cleared for each column so the count reflects only this column's sort call.
        requests.clear();
        model.sort(c.column, Qt::DescendingOrder);
        ASSERT_EQ(requests.count(), c.key ? 1 : 0);
        if (c.key) {
            EXPECT_EQ(requests[0][0].value<SortKey>(), *c.key);
            // DescendingOrder was requested, so the second argument, the ascending flag, is false.
            EXPECT_FALSE(requests[0][1].toBool());
        }
    }
}

// The title cell's tooltip is the full title, so text cut off in a narrow column can still be
// read. The cover cell's tooltip is the title and the artist on two lines. The year cell has no
// tooltip at all.
TEST(CollectionModel, ToolTipsHoldTheWholeText)
{
    ModelContext context;
    auto owned = std::make_unique<Record>();
    owned->setTitle(QStringLiteral("A Title Long Enough To Be Cut In A Narrow Column"));
    owned->setArtist(QStringLiteral("Someone"));
    Record *record = context.insert(std::move(owned));
    CollectionModel model(&context);
    model.setRecords({ record });
    EXPECT_EQ(model.index(0, CollectionModel::title).data(Qt::ToolTipRole).toString(), record->title());
    EXPECT_EQ(model.index(0, CollectionModel::cover).data(Qt::ToolTipRole).toString(),
        record->title() + QStringLiteral("\nSomeone"));
    EXPECT_FALSE(model.index(0, CollectionModel::year).data(Qt::ToolTipRole).isValid());
}

// The cover cell speaks "title, artist" and the title cell speaks nothing. Once the record becomes
// a favourite, both cells append "Favorite", which the model reads from the live record without
// any new setRecords.
TEST(CollectionModel, ScreenReadersHearWhichRecordsAreFavourites)
{
    ModelContext context;
    auto owned = std::make_unique<Record>();
    owned->setTitle(QStringLiteral("Kind of Blue"));
    owned->setArtist(QStringLiteral("Miles Davis"));
    Record *record = context.insert(std::move(owned));
    CollectionModel model(&context);
    model.setRecords({ record });
    const auto spoken = [&model](int column) {
        return model.index(0, column).data(Qt::AccessibleTextRole).toString();
    };
    EXPECT_EQ(spoken(CollectionModel::cover), QStringLiteral("Kind of Blue, Miles Davis"));
    EXPECT_FALSE(model.index(0, CollectionModel::title).data(Qt::AccessibleTextRole).isValid());
    record->setIsFavorite(true);
    EXPECT_EQ(spoken(CollectionModel::cover), QStringLiteral("Kind of Blue, Miles Davis, Favorite"));
    EXPECT_EQ(spoken(CollectionModel::title), QStringLiteral("Kind of Blue, Favorite"));
}

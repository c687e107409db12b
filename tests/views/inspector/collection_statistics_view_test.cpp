/*
 * Tests the collection statistics page and the tally behind it on top of the library fixture.
 * Records are added with the fixture's add and then given prices, favourites, genres and dates.
 * The page is reached through child widgets found by object name: StatTile tiles, genre labels and
 * recent covers. CollectionStatistics::of counts a list of records from scratch, and the tests
 * hold the view's figures to that count after each change. Tests that show the view poll with
 * QTest::qWaitFor until the record count is reached before they check anything else.
 */
#include "views/inspector/collection_statistics_view.h"

#include "views/library_fixture.h"

#include "views/components/record_cover.h"
#include "views/inspector/detail_section.h"
#include "views/inspector/digit_widths.h"

#include <QLabel>

#include <algorithm>
#include <climits>

using namespace vorla;
using namespace vorla::test;

namespace {

class StatisticsTest : public LibraryTest
{
protected:
    // findChild searches the whole widget tree by object name and gives null when nothing matches;
    // callers dereference the result at once.
    StatTile *tile(CollectionStatsView &view, const char *name)
    {
        return view.findChild<StatTile *>(QString::fromLatin1(name));
    }
};

} // namespace

// With no records every tile reads zero and both list sections stay hidden; the spent tile still
// carries the symbol of the currency set just before the view is built.
TEST_F(StatisticsTest, EmptyCollectionShowsZeroesAndNoSections)
{
    settings.setCurrencyCode(QStringLiteral("EUR"));
    CollectionStatsView view(context.get(), settings);
    EXPECT_EQ(tile(view, "recordsTile")->value(), QStringLiteral("0"));
    EXPECT_EQ(tile(view, "artistsTile")->value(), QStringLiteral("0"));
    EXPECT_EQ(tile(view, "favoritesTile")->value(), QStringLiteral("0"));
    EXPECT_EQ(tile(view, "spentTile")->value(), QStringLiteral("€0"));
    EXPECT_TRUE(view.findChild<DetailSection *>(QStringLiteral("topGenresSection"))->isHidden());
    EXPECT_TRUE(view.findChild<DetailSection *>(QStringLiteral("recentSection"))->isHidden());
}

// Artist counting: Can and CAN make one, "Can " with its trailing space is a second, the two empty
// artists a third, Björk and BJÖRK a fourth, and bjork a fifth, which gives 5. Genres: Rock
// appears twice and seven others once. After Rock the ties go alphabetically, so Pop and Reggae
// come seventh and eighth and are dropped.
TEST_F(StatisticsTest, FiguresOverTheCollection)
{
    const struct
    {
        const char *artist;
        std::optional<double> price;
        bool favorite;
        QStringList genres;
    } rows[] = {
        { "Can", 10.40, true, { QStringLiteral("Rock"), QStringLiteral("Electronic") } },
        { "CAN", 10.40, false, { QStringLiteral("Rock") } },
        { "Can ", std::nullopt, true, { QStringLiteral("Jazz") } },
        { "", std::nullopt, false, { QStringLiteral("Pop"), QStringLiteral("Funk / Soul") } },
        { "", std::nullopt, false,
            { QStringLiteral("Blues"), QStringLiteral("Latin"), QStringLiteral("Reggae") } },
        { "Björk", std::nullopt, false, {} },
        { "BJÖRK", std::nullopt, false, {} },
        { "bjork", std::nullopt, false, {} },
    };
    for (const auto &row : rows) {
        Record *record = add(QStringLiteral("T"), QString::fromUtf8(row.artist));
        record->setPurchasePrice(row.price);
        record->setIsFavorite(row.favorite);
        record->setGenres(row.genres);
    }
    const CollectionStatistics figures = CollectionStatistics::of(context->records());
    EXPECT_EQ(figures.records, 8);
    // Case differences count as one artist (also beyond ASCII), a trailing space or another
    // letter apart, every empty artist once.
    EXPECT_EQ(figures.artists, 5);
    EXPECT_EQ(figures.favorites, 2);
    // Only the two priced records count: 10.40 + 10.40. The three with no price add nothing.
    EXPECT_DOUBLE_EQ(figures.spent, 20.80);
    // Eight genres: the six most frequent, ties by name.
    const QList<std::pair<QString, int>> top
        = { { QStringLiteral("Rock"), 2 }, { QStringLiteral("Blues"), 1 },
              { QStringLiteral("Electronic"), 1 }, { QStringLiteral("Funk / Soul"), 1 },
              { QStringLiteral("Jazz"), 1 }, { QStringLiteral("Latin"), 1 } };
    EXPECT_EQ(figures.topGenres, top);

    CollectionStatsView view(context.get(), settings);
    // With the fixture's settings the spent tile shows the dollar sign and rounds 20.80 to a whole
    // unit, 21.
    EXPECT_EQ(tile(view, "spentTile")->value(), QStringLiteral("$21"));
    const QList<QLabel *> names = view.findChildren<QLabel *>(QStringLiteral("genreName"));
    // The view builds one name label and one count label per top genre, all with the same object
    // names, in the order of topGenres.
    ASSERT_EQ(names.size(), 6);
    EXPECT_EQ(names.first()->text(), QStringLiteral("Rock"));
    const QList<QLabel *> counts = view.findChildren<QLabel *>(QStringLiteral("genreCount"));
    ASSERT_EQ(counts.size(), 6);
    EXPECT_EQ(counts.first()->text(), QStringLiteral("2"));
    for (const QLabel *count : counts)
        expectDigitsOfOneWidth(*count);
    // The currency changes after the view exists, and the tile has to follow without the view
    // being rebuilt.
    settings.setCurrencyCode(QStringLiteral("GBP"));
    EXPECT_EQ(tile(view, "spentTile")->value(), QStringLiteral("£21"));
}

// Three records dated 0, 1 and 2 days ago. Record 0 is the newest and must head the covers, and
// its tooltip joins the artist and the title.
TEST_F(StatisticsTest, RecentlyAddedShowsTheSixNewestAndFollowsTheLibrary)
{
    QList<Record *> records;
    for (int i = 0; i < 3; ++i) {
        Record *record = add(QStringLiteral("T%1").arg(i), QStringLiteral("A%1").arg(i));
        record->setDateAdded(QDateTime::currentDateTimeUtc().addDays(-i));
        records.append(record);
    }
    CollectionStatsView view(context.get(), settings);
    view.show();
    QList<RecordCover *> covers = view.findChildren<RecordCover *>(QStringLiteral("recentCover"));
    ASSERT_EQ(covers.size(), 3);
    EXPECT_EQ(covers.first()->recordID(), records.first()->id());
    EXPECT_EQ(covers.first()->toolTip(), QStringLiteral("A0 — T0"));

    // Six older records go in, then one with the date add gives it. That makes ten, and only the
    // six newest may stay as covers, led by that last one.
    for (int i = 3; i < 9; ++i) {
        Record *record = add(QStringLiteral("T%1").arg(i));
        record->setDateAdded(QDateTime::currentDateTimeUtc().addDays(-i));
    }
    Record *newest = add(QStringLiteral("Newest"));
    // Polls until the view has taken in all ten additions before the recent list is checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.statistics().records == 10; }, 2000));
    EXPECT_EQ(view.statistics().recent.size(), 6);
    EXPECT_EQ(view.statistics().recent.first(), newest->id());
    EXPECT_EQ(view.findChildren<RecordCover *>(QStringLiteral("recentCover")).size(), 6);
    EXPECT_EQ(tile(view, "recordsTile")->value(), QStringLiteral("10"));
}

// Records added in the same millisecond come in id order, those without a date last; after
// each removal of some of the newest, the covers are the six first of that order.
TEST_F(StatisticsTest, RecentCoversFollowTheDateThenTheIdAcrossRemovals)
{
    // 24 records. Every index with i % 5 == 4 (4, 9, 14, 19) has no date; the rest fall into runs
    // of six on days 0 to 3, so many share one exact timestamp.
    const QDateTime day = QDateTime(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC);
    QList<Record *> records;
    for (int i = 0; i < 24; ++i) {
        Record *record = add(QStringLiteral("T%1").arg(i));
        record->setDateAdded(i % 5 == 4 ? QDateTime() : day.addDays(i / 6)); // runs of equal dates
        records.append(record);
    }
    CollectionStatsView view(context.get(), settings);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.statistics().records == 24; }, 2000));
    const auto expectedRecent = [&] {
        QList<Record *> rest = context->records();
        std::sort(rest.begin(), rest.end(), [](const Record *a, const Record *b) {
            // An undated record maps to LLONG_MIN, so it sorts after every dated one.
            const qint64 x = a->dateAdded().isValid() ? a->dateAdded().toMSecsSinceEpoch() : LLONG_MIN;
            const qint64 y = b->dateAdded().isValid() ? b->dateAdded().toMSecsSinceEpoch() : LLONG_MIN;
            // Newest date first. Equal dates are ordered by ascending id, which makes the order
            // total and the expected six unambiguous.
            return x != y ? x > y : a->id() < b->id();
        });
        QList<QUuid> ids;
        for (qsizetype i = 0; i < std::min<qsizetype>(6, rest.size()); ++i)
            ids.append(rest[i]->id());
        return ids;
    };
    EXPECT_EQ(view.statistics().recent, expectedRecent());
    // Each batch removes some of the current newest, so the recent list must be rebuilt from older
    // records, and finally from undated ones.
    for (const QList<int> &gone : {QList<int>{18, 19, 20}, QList<int>{21, 22, 23, 12}, QList<int>{0, 1, 2, 3, 5, 6, 7, 8, 10, 11, 13, 15}}) {
        QList<QUuid> ids;
        for (int i : gone)
            ids.append(records[i]->id());
        context->remove(ids);
        // There is no wait here, so the view's recent list must already be correct when remove
        // returns.
        EXPECT_EQ(view.statistics().recent, expectedRecent());
    }
    EXPECT_EQ(view.statistics().recent.size(), 5); // 16 and 17, then the undated 4, 9 and 14
}

// Only the newest records are kept in order; once nearly all of those are removed, the
// figures are counted again and the covers are those of the newest left.
TEST_F(StatisticsTest, RemovingNearlyAllTheNewestKeptCountsAgain)
{
    const QDateTime day = QDateTime(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC);
    // More than twice as many as are kept, added in a scattered order of dates.
    const int total = 2 * CollectionTally::kKeptNewest + 10;
    QList<QUuid> newestFirst(total);
    for (int i = 0; i < total; ++i) {
        const int age = int(qint64(i) * 7919 % total);
        Record *record = add(QStringLiteral("T%1").arg(i));
        record->setDateAdded(day.addSecs(-age));
        newestFirst[age] = record->id();
    }
    CollectionStatsView view(context.get(), settings);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.statistics().records == total; }, 2000));
    EXPECT_EQ(view.statistics().recent, newestFirst.mid(0, 6));

    // Five of the kept are left: the tally cannot tell the sixth newest.
    CollectionTally tally;
    tally.count(context->records());
    QList<Record *> gone;
    // Removing kKeptNewest - 6 of the newest leaves exactly six kept, which is still enough to
    // name the six newest, so the next six in newestFirst become recent.
    for (const QUuid &id : newestFirst.mid(0, CollectionTally::kKeptNewest - 6))
        gone.append(context->record(id));
    EXPECT_TRUE(tally.remove(gone));
    EXPECT_EQ(tally.statistics().recent, newestFirst.mid(CollectionTally::kKeptNewest - 6, 6));
    // One more removal leaves five kept. The sixth newest is now among records the tally did not
    // keep, so remove reports false.
    EXPECT_FALSE(tally.remove({ context->record(newestFirst[CollectionTally::kKeptNewest - 6]) }));

    // The view gets the larger removal in one call. It must recount from the library, and its
    // covers must then start at the newest record that is left.
    context->remove(newestFirst.mid(0, CollectionTally::kKeptNewest - 5));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view.statistics().records == total - CollectionTally::kKeptNewest + 5; },
        2000));
    EXPECT_EQ(view.statistics().recent, newestFirst.mid(CollectionTally::kKeptNewest - 5, 6));
    EXPECT_EQ(view.findChildren<RecordCover *>(QStringLiteral("recentCover")).size(), 6);
}

// Removals are taken off the figures shown; each step must give what counting the rest gives.
TEST_F(StatisticsTest, RemovalsLeaveTheFiguresOfWhatIsLeft)
{
    const struct
    {
        const char *title;
        const char *artist;
        std::optional<double> price;
        bool favorite;
        QStringList genres;
    } rows[] = {
        { "a", "Can", 10.40, true, { QStringLiteral("Rock"), QStringLiteral("Electronic") } },
        { "b", "CAN", 0.30, false, { QStringLiteral("Rock") } },
        { "c", "Björk", std::nullopt, true, { QStringLiteral("Jazz") } },
        { "d", "BJÖRK", 7.00, false, { QStringLiteral("Pop"), QStringLiteral("Jazz") } },
        { "e", "", std::nullopt, false, { QStringLiteral("Blues"), QStringLiteral("Latin") } },
        { "f", "Neu!", 0.10, false, { QStringLiteral("Reggae"), QStringLiteral("Funk") } },
        { "g", "Faust", std::nullopt, false, { QStringLiteral("Soul") } },
        { "h", "neu!", std::nullopt, false, {} },
    };
    // Ids are keyed by title because each step below names the records it removes by title.
    QHash<QString, QUuid> ids;
    int age = 0;
    for (const auto &row : rows) {
        Record *record = add(QString::fromUtf8(row.title), QString::fromUtf8(row.artist));
        record->setPurchasePrice(row.price);
        record->setIsFavorite(row.favorite);
        record->setGenres(row.genres);
        // age grows along the rows, so a is the newest and h the oldest.
        record->setDateAdded(QDateTime::currentDateTimeUtc().addDays(-age++));
        ids.insert(record->title(), record->id());
    }
    CollectionStatsView view(context.get(), settings);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.statistics().records == 8; }, 2000));
    EXPECT_EQ(view.statistics().artists, 5);

    const QStringList steps[] = {
        { QStringLiteral("b") }, // one of two spellings of an artist; a genre falls back
        { QStringLiteral("a"), QStringLiteral("f") }, // the newest; a priced favourite
        { QStringLiteral("c") }, // the last favourite, the other spelling stays
        { QStringLiteral("h"), QStringLiteral("d") }, // the last of two artists
        { QStringLiteral("e"), QStringLiteral("g") }, // everything
    };
    for (const QStringList &step : steps) {
        SCOPED_TRACE(step.join(u',').toStdString());
        QList<QUuid> gone;
        for (const QString &title : step)
            gone.append(ids.value(title));
        context->remove(gone);
        // The expectation is a fresh count of what is left, so each incremental update is checked
        // against a full recount.
        const CollectionStatistics expected = CollectionStatistics::of(context->records());
        const CollectionStatistics &shown = view.statistics();
        EXPECT_EQ(shown.records, expected.records);
        EXPECT_EQ(shown.artists, expected.artists);
        EXPECT_EQ(shown.favorites, expected.favorites);
        // spent is compared with a tolerance because taking off prices such as 0.30 and 0.10 one
        // by one need not give the exact double that a fresh sum gives.
        EXPECT_NEAR(shown.spent, expected.spent, 1e-9);
        EXPECT_EQ(shown.topGenres, expected.topGenres);
        EXPECT_EQ(shown.recent, expected.recent);
        EXPECT_EQ(view.findChildren<QLabel *>(QStringLiteral("genreName")).size(),
            expected.topGenres.size());
        EXPECT_EQ(view.findChildren<RecordCover *>(QStringLiteral("recentCover")).size(),
            expected.recent.size());
        EXPECT_EQ(tile(view, "recordsTile")->value(), QString::number(expected.records));
    }
    // After the last step nothing is left, and the spent tile falls back to zero in the fixture's
    // currency.
    EXPECT_EQ(tile(view, "spentTile")->value(), QStringLiteral("$0"));
}

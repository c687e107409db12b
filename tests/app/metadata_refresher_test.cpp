/*
 * Tests MetadataRefresher, which takes records, looks each one up through a lookup made by a
 * factory, merges the draft into the record, and reports running, total, completed, progress,
 * failures and the current title. FakeFacade supplies the factory; its lookup answers by barcode
 * and, when gated, blocks on a condition variable until release() or a stop request, which lets a
 * test hold a lookup in flight while it queues more, deletes records or cancels. The fixture's
 * destructor cancels and waits for the global thread pool before the fake goes. The last two tests
 * use the real facade lookup against a scripted transport, and a lookup built from shared text and
 * year cases.
 */
#include "app/metadata_refresher.h"

#include "core/error.h"
#include "core/number_text.h"
#include "models/model_context.h"
#include "models/record.h"
#include "support/answer_texts.h"
#include "support/scripted_transport.h"
#include "test_images.h"
#include "watchdog.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <condition_variable>
#include <limits>
#include <mutex>

using namespace Qt::StringLiterals;

using namespace vorla;

namespace {

// A lookup whose answers the test controls: by title, a draft ("found"), nothing
// ("missing") or an error ("broken"); with `gated`, every lookup waits until released.
class FakeFacade
{
public:
    bool gated = false;

    // Each call of the factory counts one run; tests read runs to see how many times the refresher
    // asked for a fresh lookup.
    MetadataRefresher::LookupFactory factory()
    {
        return [this] {
            ++runs;
            return [this](std::optional<qint64> discogsID, std::optional<QString>, QString barcode,
                       std::stop_token stop) -> std::optional<RecordDraft> {
                // The mutex guards asked, waiting and released; notifying here lets waitUntilAsked
                // see that this lookup has begun.
                std::unique_lock lock(mutex);
                asked.append(barcode);
                ++waiting;
                changed.notify_all();
                if (gated) {
                    // This wait returns when a release is pending or the stop token is triggered;
                    // a stop turns into CancelledError, the way a cancelled real lookup ends.
                    changed.wait(lock, stop, [&] { return released > 0; });
                    if (stop.stop_requested())
                        throw CancelledError();
                    // Each release() lets exactly one waiting lookup through.
                    --released;
                }
                --waiting;
                // "broken" throws, "missing" returns nothing and any other barcode gets a draft
                // whose label is "Looked Up" and whose Discogs id echoes the one asked for.
                if (barcode == u"broken")
                    throw NetworkError(QStringLiteral("offline"));
                if (barcode == u"missing")
                    return std::nullopt;
                RecordDraft draft;
                draft.label = QStringLiteral("Looked Up");
                draft.discogsReleaseID = discogsID;
                return draft;
            };
        };
    }

    void release()
    {
        std::lock_guard lock(mutex);
        ++released;
        changed.notify_all();
    }
    // True once at least count lookups have started and one is still inside, that is, held at the
    // gate when gated; qWaitFor keeps processing events for up to 5 s.
    bool waitUntilAsked(int count)
    {
        return QTest::qWaitFor(
            [&] {
                std::lock_guard lock(mutex);
                return asked.size() >= count && waiting > 0;
            },
            5000);
    }

    std::mutex mutex;
    std::condition_variable_any changed;
    QStringList asked;
    int waiting = 0;
    int released = 0;
    int runs = 0;
};

class MetadataRefresherTest : public testing::Test
{
protected:
    // Lookups still running belong to the fake; let them end before it goes.
    ~MetadataRefresherTest() override
    {
        // Members are destroyed after this body in reverse order (refresher, facade, context);
        // cancelling first wakes gated lookups through their stop token, and waiting lets them
        // leave before the fake's mutex and counters are destroyed.
        refresher.cancel();
        QThreadPool::globalInstance()->waitForDone();
    }

    // Records are looked up by barcode here, so the barcode names the fake's answer.
    Record *add(const QString &barcode, const QString &title = QStringLiteral("T"),
        const QString &artist = QStringLiteral("A"))
    {
        auto record = std::make_unique<Record>();
        record->setBarcode(barcode);
        record->setTitle(title);
        record->setArtist(artist);
        return context.insert(std::move(record));
    }
    bool waitIdle()
    {
        return QTest::qWaitFor([&] { return !refresher.isRunning(); }, 5000);
    }

    ModelContext context;
    FakeFacade facade;
    MetadataRefresher refresher { facade.factory() };
};

} // namespace

TEST(MetadataRefresherNeeds, SelectsRecordsThatLackDataAndCanBeLookedUp)
{
    ModelContext context;
    // A record needs metadata when it lacks a thumbnail or a tracklist and has something to look
    // it up by: a Discogs id, a MusicBrainz id even if empty, or a barcode with digits ("0 12"
    // counts, "no digits" does not).
    auto make = [&](bool thumbnail, bool tracks, std::optional<qint64> discogs,
                    std::optional<QString> mbid, const QString &barcode) {
        auto record = std::make_unique<Record>();
        // An 8×8 PNG set as the cover is enough for the record to count as having a thumbnail.
        if (thumbnail) {
            QImage image(8, 8, QImage::Format_RGB32);
            image.fill(Qt::red);
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            record->setCover(png);
        }
        // Tracklist data "[]" counts as having a tracklist although it lists no tracks.
        if (tracks)
            record->setTracklistData(QByteArray("[]"));
        record->setDiscogsReleaseID(discogs);
        record->setMusicBrainzID(mbid);
        record->setBarcode(barcode);
        return context.insert(std::move(record));
    };
    const struct
    {
        const char *name;
        Record *record;
        bool expected;
    } cases[] = {
        { "complete", make(true, true, 1, std::nullopt, u"123"_s), false },
        { "nothing to look up by", make(false, false, std::nullopt, std::nullopt, u"no digits"_s),
            false },
        { "no thumbnail, barcode digits", make(false, true, std::nullopt, std::nullopt, u"0 12"_s),
            true },
        { "no tracklist, discogs id", make(true, false, 42, std::nullopt, u""_s), true },
        { "empty musicbrainz id counts", make(true, false, std::nullopt, QString(), u""_s), true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MetadataRefresher::needsMetadata(*c.record), c.expected);
    }
}

TEST_F(MetadataRefresherTest, StartWithNothingNewChangesNothing)
{
    QSignalSpy running(&refresher, &MetadataRefresher::isRunningChanged);
    refresher.start({});
    EXPECT_FALSE(refresher.isRunning());
    EXPECT_EQ(running.count(), 0);
    EXPECT_EQ(facade.runs, 0);
    EXPECT_DOUBLE_EQ(refresher.progress(), 0.0);
}

// Trace: a is in flight while b and c are queued. Starting b and c again adds nothing (total 3); 4
// is new and a, no longer queued, joins again (total 5). runs stays 1 because the new records join
// the running worker.
TEST_F(MetadataRefresherTest, QueuesWhileRunningWithoutASecondWorker)
{
    facade.gated = true;
    Record *a = add(u"1"_s);
    Record *b = add(u"2"_s);
    Record *c = add(u"3"_s);
    refresher.start({ a, b, c });
    EXPECT_TRUE(refresher.isRunning());
    EXPECT_EQ(refresher.total(), 3);
    EXPECT_EQ(refresher.failures(), 0);
    ASSERT_TRUE(facade.waitUntilAsked(1));
    // b and c are still queued; a is being looked up and may join again.
    refresher.start({ b, c });
    EXPECT_EQ(refresher.total(), 3);
    refresher.start({ add(u"4"_s), a });
    EXPECT_EQ(refresher.total(), 5);
    EXPECT_EQ(facade.runs, 1);

    facade.release();
    facade.release();
    // Two releases finish a and b: 2 of 5 gives progress 0.4. Three more finish c, 4 and the
    // second a, in the order asked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return refresher.completed() == 2; }, 5000));
    EXPECT_DOUBLE_EQ(refresher.progress(), 0.4);
    for (int i = 0; i < 3; ++i)
        facade.release();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(facade.asked, (QStringList { u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"1"_s }));
}

TEST_F(MetadataRefresherTest, MergesDraftsAndCountsFailures)
{
    Record *found = add(u"found"_s);
    found->setLabel(QStringLiteral("Old"));
    Record *missing = add(u"missing"_s);
    Record *broken = add(u"broken"_s);
    QSignalSpy failures(&refresher, &MetadataRefresher::failuresChanged);
    refresher.start({ found, missing, broken });
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(found->label(), QStringLiteral("Looked Up"));
    EXPECT_EQ(missing->label(), QString());
    // Both "missing" and "broken" count as failures; after the run completed, total and the title
    // are back to zero or empty while failures stays.
    EXPECT_EQ(refresher.failures(), 2);
    EXPECT_EQ(refresher.completed(), 0);
    EXPECT_EQ(refresher.total(), 0);
    EXPECT_EQ(refresher.currentTitle(), QString());

    // The count stays readable until the next run starts.
    refresher.start({ add(u"found"_s) });
    EXPECT_EQ(refresher.failures(), 0);
    ASSERT_TRUE(waitIdle());
}

TEST_F(MetadataRefresherTest, SkipsRecordsDeletedWhileQueued)
{
    facade.gated = true;
    Record *first = add(u"1"_s);
    Record *deleted = add(u"2"_s);
    const QUuid deletedID = deleted->id();
    refresher.start({ first, deleted });
    ASSERT_TRUE(facade.waitUntilAsked(1));
    // Removed before its turn, so it is never asked for and is not a failure.
    context.remove(deletedID);
    facade.release();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(facade.asked, QStringList { u"1"_s });
    EXPECT_EQ(refresher.failures(), 0);
}

TEST_F(MetadataRefresherTest, DropsTheDraftOfARecordDeletedDuringItsLookup)
{
    facade.gated = true;
    Record *record = add(u"found"_s);
    refresher.start({ record });
    ASSERT_TRUE(facade.waitUntilAsked(1));
    // Removed while its lookup runs: the draft that arrives afterwards is dropped, again without a
    // failure.
    context.remove(record->id());
    facade.release();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(refresher.failures(), 0);
}

TEST_F(MetadataRefresherTest, ShowsTheArtistWhenTheTitleIsEmpty)
{
    facade.gated = true;
    refresher.start({ add(u"1"_s, QString(), QStringLiteral("Can")) });
    ASSERT_TRUE(facade.waitUntilAsked(1));
    EXPECT_EQ(refresher.currentTitle(), QStringLiteral("Can"));
    facade.release();
    ASSERT_TRUE(waitIdle());
}

TEST_F(MetadataRefresherTest, CancelStopsAtOnceAndIgnoresTheLateResult)
{
    facade.gated = true;
    Record *a = add(u"found"_s);
    Record *b = add(u"found"_s);
    refresher.start({ a, b });
    ASSERT_TRUE(facade.waitUntilAsked(1));
    // Cancel resets the counters at once; the held lookup then ends in CancelledError, which
    // neither counts as a failure nor lets b be asked.
    refresher.cancel();
    EXPECT_FALSE(refresher.isRunning());
    EXPECT_EQ(refresher.completed(), 0);
    EXPECT_EQ(refresher.total(), 0);
    EXPECT_EQ(refresher.currentTitle(), QString());
    // Gives any late result time to arrive; the label must still be untouched.
    QTest::qWait(50);
    EXPECT_EQ(a->label(), QString());
    EXPECT_EQ(refresher.failures(), 0);
    EXPECT_EQ(facade.asked.size(), 1);
}

TEST_F(MetadataRefresherTest, ANewRunAfterCancelIsNotDisturbedByTheOldOne)
{
    facade.gated = true;
    Record *old = add(u"found"_s);
    refresher.start({ old });
    ASSERT_TRUE(facade.waitUntilAsked(1));
    refresher.cancel();
    Record *fresh = add(u"missing"_s);
    // The new run gets its own lookup (runs becomes 2); only one release is needed because the old
    // lookup was already woken by its stop token.
    refresher.start({ fresh });
    EXPECT_TRUE(refresher.isRunning());
    ASSERT_TRUE(facade.waitUntilAsked(2));
    facade.release();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(old->label(), QString());
    // The one failure is fresh's "missing"; the cancelled lookup adds none.
    EXPECT_EQ(refresher.failures(), 1);
    EXPECT_EQ(facade.runs, 2);
}

// A service that serves an SVG as a record's cover: the drawing is no cover (its link to a
// device that never answers once stopped the refresh for good), the record still gets its
// facts, and the run goes on to the next record, whose JPEG cover is stored.
TEST(MetadataRefresherCovers, AnSvgCoverIsRefusedAndTheRunGoesOn)
{
    const test::Watchdog watchdog("refreshing records whose cover is an SVG");
    test::ScriptedTransport transport;
    test::VirtualLimiterTime time;
    // Builds a release answer whose title and primary image link carry the given id and cover file
    // name.
    const auto release = [](int id, const char *cover) {
        return QStringLiteral(R"({"id": %1, "title": "Release %1", "year": 1977,
            "images": [{"type": "primary", "uri": "https://i.discogs.com/%2"}]})")
            .arg(id)
            .arg(QString::fromLatin1(cover))
            .toUtf8();
    };
    transport.answer(u"https://api.discogs.com/releases/1"_s, 200, release(1, "drawing.svg"));
    transport.answer(u"https://api.discogs.com/releases/2"_s, 200, release(2, "front.jpg"));
    transport.answer(u"https://i.discogs.com/drawing.svg"_s, 200,
        test::svgShowing(u"/dev/ptmx"_s));
    transport.answer(u"https://i.discogs.com/front.jpg"_s, 200, test::encodedImage(300, 300, "JPEG"));

    ModelContext context;
    QList<Record *> records;
    for (const qint64 id : { 1, 2 }) {
        auto record = std::make_unique<Record>();
        record->setDiscogsReleaseID(id);
        records.append(context.insert(std::move(record)));
    }
    // The real lookup, which fetches both releases and their images through the scripted
    // transport.
    MetadataRefresher refresher(MetadataRefresher::facadeLookup());
    refresher.start(records);
    // Bounded by the watchdog: a worker stuck in a read would keep the program from ending.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !refresher.isRunning(); }, 3600 * 1000));
    EXPECT_EQ(refresher.failures(), 0);
    EXPECT_EQ(records[0]->title(), u"Release 1"_s);
    // The SVG is refused as a cover, yet the title is merged and the record is no failure.
    EXPECT_FALSE(records[0]->hasCoverImageData());
    EXPECT_FALSE(records[0]->hasThumbnailData());
    EXPECT_EQ(records[1]->title(), u"Release 2"_s);
    EXPECT_TRUE(records[1]->hasThumbnailData());
    // The drawing was downloaded, so it was refused from its content, not skipped by its link.
    EXPECT_TRUE(transport.requestedURLs().contains(u"https://i.discogs.com/drawing.svg"_s));
}

// A refresh merges only release years and text without control characters, whatever the
// lookup found; a year that is no release year leaves the record's own.
TEST(MetadataRefresherAnswers, KeepOnlyReleaseYearsAndTextWithoutControlCharacters)
{
    const QList<test::ControlTextCase> texts = test::controlTextCases();
    QList<std::optional<int>> years;
    // The draft's year is an int, so only cases in int range are kept, and int's maximum is added
    // as one more.
    for (const auto &c : test::yearNumberCases()) {
        if (c.number >= std::numeric_limits<int>::min() && c.number <= std::numeric_limits<int>::max())
            years.append(int(c.number));
    }
    years.append(std::numeric_limits<int>::max());
    // The longer list sets the count so every text case and every year case is used; the shorter
    // one wraps around through the modulo.
    const qsizetype count = std::max(texts.size(), years.size());
    const auto draftFor = [&](qsizetype i) {
        const QString given = texts[i % texts.size()].given;
        RecordDraft draft;
        // The same text goes into every field a refresh merges, so each field is checked against
        // the same expected line.
        draft.title = draft.artist = draft.label = draft.catalogNumber = draft.format
            = draft.country = draft.barcode = given;
        draft.genres = draft.styles = QStringList { given };
        Track track;
        track.position = track.title = track.duration = given;
        draft.tracks = { track };
        draft.notes = given; // never merged
        draft.year = years[i % years.size()];
        return draft;
    };
    MetadataRefresher refresher([&] {
        return [&](std::optional<qint64>, std::optional<QString>, QString barcode,
                   std::stop_token) -> std::optional<RecordDraft> {
            // Each record's barcode holds its index, which picks the draft for it.
            return draftFor(barcode.toLongLong());
        };
    });
    ModelContext context;
    QList<Record *> records;
    for (qsizetype i = 0; i < count; ++i) {
        auto record = std::make_unique<Record>();
        record->setBarcode(QString::number(i));
        // 1990 is the year the record keeps when the draft's year is missing or not a release
        // year.
        record->setYear(1990);
        records.append(context.insert(std::move(record)));
    }
    refresher.start(records);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !refresher.isRunning(); }, 5000));

    for (qsizetype i = 0; i < count; ++i) {
        const test::ControlTextCase &c = texts[i % texts.size()];
        const Record &record = *records[i];
        SCOPED_TRACE(c.given.toStdString());
        const std::optional<int> year = years[i % years.size()];
        EXPECT_EQ(record.year(), year && NumberText::isReleaseYear(*year) ? *year : 1990);
        for (const QString &text : { record.title(), record.artist(), record.label(),
                 record.catalogNumber(), record.format(), record.country() })
            EXPECT_EQ(text, c.oneLine);
        EXPECT_EQ(record.barcode(), QString::number(i)); // a stored barcode stays
        EXPECT_EQ(record.genres(), QStringList { c.oneLine });
        EXPECT_EQ(record.styles(), QStringList { c.oneLine });
        ASSERT_EQ(record.tracks().size(), 1);
        EXPECT_EQ(record.tracks()[0].position, c.oneLine);
        EXPECT_EQ(record.tracks()[0].title, c.oneLine);
        EXPECT_EQ(record.tracks()[0].duration, c.oneLine);
    }
}

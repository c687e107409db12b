// The batch matcher on the lookup facade: typed lines and photos reach the web services
// through the scripted transport, photos through recorded searches when replay is on.
#include "app/batch/batch_matcher_fixture.h"

#include "app/commands/debug_hooks.h"
#include "isolated_settings.h"
#include "scanner/photo_fixtures.h"
#include "services/metadata_service.h"
#include "services/discogs_token.h"
#include "support/fake_keyring.h"
#include "support/scripted_transport.h"
#include "test_support.h"

#include <QFile>
#include <QScopeGuard>
#include <QSettings>
#include <QThread>

using namespace vorla;
using namespace vorla::test;
using namespace std::chrono_literals;

namespace {

// Converts a UTF-8 literal; the tests keep non-ASCII text such as the middle dot in their
// literals.
QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

// A search answer with a single release, id 31. Tests read sourceID "31" to tell an answer that
// came over the scripted transport from a recorded one, which carries id 7.
const QByteArray kHit = R"({"results": [
    {"id": 31, "title": "Ana Lua - Low Harbour", "format": ["Vinyl", "LP"], "catno": "ABC-1234"}]})";

class BatchMatcherLookupsTest : public testing::Test
{
protected:
    // The body runs after every member is built, so this write lands in the isolated settings.
    // With MusicBrainz off, a lookup asks Discogs alone, which is why a test can expect exactly
    // one request to api.discogs.com. Tests that need MusicBrainz turn it back on.
    BatchMatcherLookupsTest() { QSettings().setValue(MetadataService::kUseMusicBrainzKey, false); }

    // Writes the given JSON to replay.json in the temporary directory and loads it back with
    // DebugHooks::replaySourcesFromFile, so a test can state its recorded searches inline. A
    // failed open is reported but does not stop the test; the caller's ASSERT on the returned
    // optional does.
    std::optional<PhotoMatcher::Sources> recording(const QByteArray &content)
    {
        const QString path = dir.filePath(u8("replay.json"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        return DebugHooks::replaySourcesFromFile(path);
    }

    // Every request, whatever its host or path, gets a copy of the same answer. The lambda holds
    // its own copy, so the caller's temporary may go away.
    void answerEverything(const ScriptedTransport::Answer &answer)
    {
        transport.setHandler([answer](const HttpRequest &) { return std::optional(answer); });
    }

    // A matcher on the lookup facade, started on the photo "shelf.jpg": one spine of these
    // lines, whose analysis waits until `analyzer` releases it.
    static std::unique_ptr<BatchMatcher> startedOnAHeldShelf(
        ScriptedAnalyzer &analyzer, const QStringList &lines)
    {
        PhotoEvidence spine;
        spine.kind = PhotoEvidence::Kind::spine;
        spine.lines = lines;
        analyzer.answer(u8("shelf.jpg"), { { spine }, {}, true });
        BatchMatcher::Backend backend;
        backend.analyze = analyzer.analyze();
        // The factory hands the matcher a fresh facade. With an empty optional as the recording,
        // photo searches go over the transport too.
        backend.lookups = [] {
            return BatchMatcher::facadeLookups(
                [] { return std::optional<PhotoMatcher::Sources>(); });
        };
        auto matcher = std::make_unique<BatchMatcher>(backend);
        // Enqueuing starts the worker at once, so a caller waits on the analyzer before changing
        // any setting or token that the worker should already have taken.
        matcher->enqueue({ QUrl::fromLocalFile(u8("/photos/shelf.jpg")) }, PhotoLayout::spines);
        return matcher;
    }

    IsolatedSettings settings;
    // Holds replay.json and the Vorla.store files, and is removed along with the fixture.
    QTemporaryDir dir;
    // Answers every HTTP request the lookups send and records it; tests read requests() to see
    // which hosts were asked.
    ScriptedTransport transport;
    // The Discogs waits it records are read back through discogsAnonymousSleeps.
    VirtualLimiterTime time;
};

// A query with free text only, like a typed line that has no artist, title or catalog number.
// Recorded searches are keyed by it, as in "q:low harbour".
ReleaseQuery words(const char *text)
{
    ReleaseQuery query;
    query.text = QString::fromUtf8(text);
    return query;
}

} // namespace

TEST_F(BatchMatcherLookupsTest, PhotosAskTheReplayAndTypedLinesTheServices)
{
    answerEverything(ScriptedTransport::Answer(200, kHit));
    // The recording knows only the free-text search for "low harbour", stored under "q:" followed
    // by the words.
    const auto replay = recording(R"({"q:low harbour": {"results": [
        {"id": 7, "title": "Recorded - Answer", "format": ["Vinyl"]}]}})");
    ASSERT_TRUE(replay);
    const BatchMatcher::Lookups lookups = BatchMatcher::facadeLookups([replay] { return replay; });

    // Photo lookups go to the recording and get its id 7. An unrecorded barcode gives nothing
    // instead of falling back to the network, and no request is sent.
    const QList<ReleaseCandidate> recorded = lookups.photoSources.search(words("low harbour"), {});
    ASSERT_EQ(recorded.size(), 1);
    EXPECT_EQ(recorded[0].sourceID, u8("7"));
    EXPECT_TRUE(lookups.photoSources.lookupBarcode(u8("5012345678901"), {}).isEmpty());
    EXPECT_TRUE(transport.requests().isEmpty());

    // Typed lookups ignore the recording and ask Discogs over the transport, which returns kHit's
    // id 31.
    const QList<ReleaseCandidate> live = lookups.search(words("low harbour"), {});
    ASSERT_EQ(live.size(), 1);
    EXPECT_EQ(live[0].sourceID, u8("31"));
    ASSERT_EQ(transport.requests().size(), 1);
    EXPECT_EQ(transport.requests()[0].url.host(), u8("api.discogs.com"));
}

TEST_F(BatchMatcherLookupsTest, WithoutReplayPhotosAskTheServices)
{
    answerEverything(ScriptedTransport::Answer(200, kHit));
    const BatchMatcher::Lookups lookups
        = BatchMatcher::facadeLookups([] { return std::optional<PhotoMatcher::Sources>(); });
    // Without a recording, photo lookups reach the services: one request, one candidate from kHit.
    EXPECT_EQ(lookups.photoSources.search(words("low harbour"), {}).size(), 1);
    EXPECT_EQ(transport.requests().size(), 1);
    // A query without free text is answered without a request.
    EXPECT_TRUE(lookups.photoSources.search(ReleaseQuery(), {}).isEmpty());
    EXPECT_EQ(transport.requests().size(), 1);
}

TEST_F(BatchMatcherLookupsTest, ClearingCancelsTheRequestInFlightAndSendsNoMore)
{
    // Every answer takes long; the clear must not wait for it.
    answerEverything(ScriptedTransport::Answer(200, kHit).withDelay(30s));
    ScriptedAnalyzer analyzer;
    PhotoEvidence shelf;
    shelf.kind = PhotoEvidence::Kind::spine;
    // Several searchable lines leave the old worker more to ask after its first request. The count
    // of two requests below therefore shows that it asked nothing more.
    shelf.lines = { u8("Low Harbour"), u8("Ana Lua"), u8("ABC-1234"), u8("Gulls and Ferries") };
    analyzer.answer(u8("p.jpg"), { { shelf }, {}, false });
    BatchMatcher::Backend backend;
    backend.analyze = analyzer.analyze();
    backend.lookups = [] {
        return BatchMatcher::facadeLookups([] { return std::optional<PhotoMatcher::Sources>(); });
    };
    BatchMatcher matcher(backend);
    matcher.enqueue({ QUrl::fromLocalFile(u8("/photos/p.jpg")) }, PhotoLayout::spines);
    // Waits until the first search has been sent and is held by its 30 s delay.
    ASSERT_TRUE(QTest::qWaitFor([&] { return transport.requests().size() == 1; }, 5000));
    // Must return without waiting out that delay; the held request is cancelled.
    matcher.clear();

    // A new worker starts at once: the next line is searched.
    answerEverything(ScriptedTransport::Answer(200, kHit));
    matcher.enqueue(u8("Ana Lua - Low Harbour"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !matcher.isRunning(); }, 5000));
    // One request from the cancelled worker, plus one for the new line.
    EXPECT_EQ(transport.requests().size(), 2);
    ASSERT_EQ(matcher.items().size(), 1);
    EXPECT_EQ(matcher.items()[0].status.kind, BatchItem::Status::Kind::matched);
    // The new worker's request waited for its slot after the cancelled one's: the shared
    // limiter holds across workers.
    EXPECT_EQ(time.discogsAnonymousSleeps(), QList<std::chrono::nanoseconds> { 2450ms });
}

// A shelf of three spines matched from recorded searches alone: one by its catalog number,
// one left for review, one confirmed by its tracklist.
TEST_F(BatchMatcherLookupsTest, RecordedSearchesMatchAShelfWithoutTheNetwork)
{
    // Catalog numbers are searched first; where one is not on record, the spine's words next.
    const auto replay = DebugHooks::replaySourcesFromFile(fixturePath(u8("replay/shelf_searches.json")));
    // The recording comes from a fixture file; its keys decide which spine gets which release.
    ASSERT_TRUE(replay);

    const auto spine = [](const QStringList &lines) {
        PhotoEvidence e;
        e.kind = PhotoEvidence::Kind::spine;
        e.lines = lines;
        return e;
    };
    ScriptedAnalyzer analyzer;
    // The analyzer reports three spines for this photo and does not hold the analysis.
    analyzer.answer(u8("shelf.jpg"),
        { { spine({ u8("ANA LUA & THE TIDES"), u8("LOW HARBOUR"), u8("ABC-1234") }),
              spine({ u8("GULL CHOIR"), u8("FERRIES") }),
              spine({ u8("NORTHBOUND"), u8("LANTERNS"), u8("GULLS OVER WATER"),
                  u8("MARTA QUELL") }) },
            {}, false });
    BatchMatcher::Backend backend;
    backend.analyze = analyzer.analyze();
    // Photo searches use the recording. Typed lookups would still use the transport, which this
    // test expects never to be asked.
    backend.lookups = [replay] { return BatchMatcher::facadeLookups([replay] { return replay; }); };
    BatchMatcher matcher(backend);
    // With a store set, certain photo matches are added to it as they are found.
    ModelContext store(dir.filePath(u8("Vorla.store")));
    matcher.setContext(&store);

    matcher.enqueue({ QUrl::fromLocalFile(u8("/photos/shelf.jpg")) }, PhotoLayout::automatic);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !matcher.isRunning(); }, 10000));

    const QList<BatchItem> &items = matcher.items();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].status.kind, BatchItem::Status::Kind::matched);
    EXPECT_EQ(items[0].chosenID, u8("discogs:11"));
    EXPECT_TRUE(items[0].isAdded());
    // The second spine's match is not certain, so it waits for review and is left out.
    EXPECT_EQ(items[1].status.kind, BatchItem::Status::Kind::needsReview);
    EXPECT_EQ(items[1].chosenID, u8("discogs:21"));
    EXPECT_FALSE(items[1].include);
    EXPECT_EQ(items[2].status.kind, BatchItem::Status::Kind::matched);
    EXPECT_EQ(items[2].chosenID, u8("discogs:31"));
    EXPECT_TRUE(items[2].isAdded());
    EXPECT_EQ(matcher.addedCount(), 2);

    // A second context on the same file shows that the two added records were written to disk, not
    // only held in memory.
    ModelContext reopened(dir.filePath(u8("Vorla.store")));
    ASSERT_EQ(reopened.records().size(), 2);
    EXPECT_EQ(reopened.records()[0]->title(), u8("Low Harbour"));
    EXPECT_EQ(reopened.records()[0]->artist(), u8("Ana Lua & The Tides"));
    EXPECT_EQ(reopened.records()[1]->title(), u8("Sea Songs"));
    EXPECT_TRUE(transport.requests().isEmpty());
}

TEST_F(BatchMatcherLookupsTest, SettingsChangedDuringAWorkerServeOnlyLaterWorkers)
{
    QSettings().setValue(MetadataService::kUseMusicBrainzKey, true);
    // Both services answer with empty results, so lookups end quickly and only the hosts asked
    // matter.
    answerEverything(ScriptedTransport::Answer(200, R"({"results": [], "releases": []})"));
    // The hosts asked since the last call.
    qsizetype seen = 0;
    // Returns the hosts of the requests made since the previous call and moves seen past them, so
    // each check sees only its own lookups.
    const auto hostsAsked = [this, &seen] {
        QStringList hosts;
        const QList<HttpRequest> requests = transport.requests();
        for (qsizetype i = seen; i < requests.size(); ++i)
            hosts.append(requests[i].url.host());
        seen = requests.size();
        return hosts;
    };
    const auto noReplay = [] { return std::optional<PhotoMatcher::Sources>(); };
    // Built while MusicBrainz is on; the facade takes the setting at this point.
    const BatchMatcher::Lookups running = BatchMatcher::facadeLookups(noReplay);
    running.search(words("low harbour"), {});
    EXPECT_TRUE(hostsAsked().contains(u8("musicbrainz.org")));

    QSettings().setValue(MetadataService::kUseMusicBrainzKey, false);
    // The setting is now off, yet the facade built earlier still asks MusicBrainz.
    running.search(words("low harbour"), {});
    EXPECT_TRUE(hostsAsked().contains(u8("musicbrainz.org")));
    // A facade built after the change leaves MusicBrainz out.
    const BatchMatcher::Lookups later = BatchMatcher::facadeLookups(noReplay);
    later.search(words("low harbour"), {});
    EXPECT_FALSE(hostsAsked().contains(u8("musicbrainz.org")));
}

// The settings in force when the worker starts serve its whole run, also when they change
// before its first lookup.
TEST_F(BatchMatcherLookupsTest, TheMusicBrainzSettingIsTheOneInForceWhenTheWorkerStarts)
{
    answerEverything(ScriptedTransport::Answer(200, R"({"results": [], "releases": []})"));
    qsizetype seen = 0;
    const auto askedMusicBrainz = [this, &seen] {
        const QList<HttpRequest> requests = transport.requests();
        bool asked = false;
        for (qsizetype i = seen; i < requests.size(); ++i)
            asked = asked || requests[i].url.host() == u8("musicbrainz.org");
        seen = requests.size();
        return asked;
    };
    const auto noReplay = [] { return std::optional<PhotoMatcher::Sources>(); };

    // On when the facade is built, off before its first lookup. The facade keeps the value it was
    // built with, for typed and photo searches alike.
    QSettings().setValue(MetadataService::kUseMusicBrainzKey, true);
    const BatchMatcher::Lookups started = BatchMatcher::facadeLookups(noReplay);
    QSettings().setValue(MetadataService::kUseMusicBrainzKey, false);
    started.search(words("low harbour"), {});
    EXPECT_TRUE(askedMusicBrainz());
    started.photoSources.search(words("low harbour"), {});
    EXPECT_TRUE(askedMusicBrainz());

    // The reverse case: built while off, then turned on. Neither lookup asks MusicBrainz.
    const BatchMatcher::Lookups startedWithout = BatchMatcher::facadeLookups(noReplay);
    QSettings().setValue(MetadataService::kUseMusicBrainzKey, true);
    startedWithout.search(words("low harbour"), {});
    startedWithout.photoSources.search(words("low harbour"), {});
    EXPECT_FALSE(askedMusicBrainz());
}

TEST_F(BatchMatcherLookupsTest, TurningMusicBrainzOffWhilePhotosAreAnalysedLeavesTheWorkerAlone)
{
    QSettings().setValue(MetadataService::kUseMusicBrainzKey, true);
    answerEverything(ScriptedTransport::Answer(200, R"({"results": [], "releases": []})"));
    ScriptedAnalyzer analyzer;
    // The worker starts now, with MusicBrainz on, and its analysis is held.
    const auto matcher = startedOnAHeldShelf(analyzer, { u8("Low Harbour") });
    ASSERT_TRUE(analyzer.waitUntilWaiting());
    // Switched off only once the analysis is waiting, so the worker has already taken its
    // settings.
    QSettings().setValue(MetadataService::kUseMusicBrainzKey, false);
    analyzer.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !matcher->isRunning(); }, 10000));
    QStringList hosts;
    for (const HttpRequest &request : transport.requests())
        hosts.append(request.url.host());
    EXPECT_TRUE(hosts.contains(u8("musicbrainz.org"))) << hosts.join(u' ').toStdString();

    // A worker started now has it off.
    transport.clear();
    matcher->enqueue(u8("Ana Lua - Low Harbour"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !matcher->isRunning(); }, 10000));
    ASSERT_FALSE(transport.requests().isEmpty());
    // Every request from the new worker goes to Discogs.
    for (const HttpRequest &request : transport.requests())
        EXPECT_EQ(request.url.host(), u8("api.discogs.com"));
}

namespace {

// The keyring item, noting the thread it was read on.
class NotingKeyring : public FakeKeyring
{
public:
    std::optional<QString> read() override
    {
        // Set on whichever thread calls read, so the test can tell the worker's thread from its
        // own.
        readOn = QThread::currentThread();
        return FakeKeyring::read();
    }
    // Atomic because the worker thread writes it while the test thread polls it.
    std::atomic<QThread *> readOn = nullptr;
};

} // namespace

// The token is read once, on the worker's thread, when the worker starts: a token stored
// while the worker's photo is analysed serves only later workers.
TEST_F(BatchMatcherLookupsTest, TheTokenIsReadOnceOnTheWorkerThreadWhenTheWorkerStarts)
{
    // The token variable is cleared for the test and put back afterwards, so the token comes from
    // the keyring.
    const QByteArray environmentToken = qgetenv("VORLA_DISCOGS_TOKEN");
    qunsetenv("VORLA_DISCOGS_TOKEN");
    auto keyring = std::make_shared<NotingKeyring>();
    keyring->item = u8("token-at-start");
    DiscogsToken::setStoreForTesting(keyring);
    // Runs on every exit from the test, including a failed ASSERT, so later tests get the normal
    // store and environment back.
    const auto restore = qScopeGuard([&] {
        DiscogsToken::setStoreForTesting(nullptr);
        if (!environmentToken.isNull())
            qputenv("VORLA_DISCOGS_TOKEN", environmentToken);
    });

    answerEverything(ScriptedTransport::Answer(200, kHit));
    ScriptedAnalyzer analyzer;
    const auto matcher = startedOnAHeldShelf(analyzer, { u8("Low Harbour"), u8("Ana Lua") });

    // Read while the photo is still analysed, before any lookup, and not here.
    ASSERT_TRUE(analyzer.waitUntilWaiting());
    // The worker reads the keyring while its photo is still held, before it sends any request.
    ASSERT_TRUE(QTest::qWaitFor([&] { return keyring->reads == 1; }, 5000));
    EXPECT_NE(keyring->readOn.load(), nullptr);
    EXPECT_NE(keyring->readOn.load(), QThread::currentThread());
    EXPECT_TRUE(transport.requests().isEmpty());

    // Storing a new token is expected to return an empty optional, yet the running worker keeps
    // the token it read.
    ASSERT_EQ(DiscogsToken::set(u8("token-stored-later")), std::nullopt);
    analyzer.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !matcher->isRunning(); }, 10000));
    ASSERT_FALSE(transport.requests().isEmpty());
    for (const HttpRequest &request : transport.requests())
        EXPECT_EQ(request.header("Authorization"), QByteArray("Discogs token=token-at-start"));
    EXPECT_EQ(keyring->reads, 1);

    // The next worker takes the token stored since.
    transport.clear();
    // A new worker reads the keyring again and picks up the later token.
    matcher->enqueue(u8("Ana Lua - Low Harbour"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !matcher->isRunning(); }, 10000));
    ASSERT_FALSE(transport.requests().isEmpty());
    EXPECT_EQ(transport.requests().front().header("Authorization"),
        QByteArray("Discogs token=token-stored-later"));
}

// From a generated shelf photo, read by the real analyzer, to matched and added records,
// with recorded searches in place of the web services.
TEST_F(BatchMatcherLookupsTest, ShelfPhotoMatchedFromRecordedSearches)
{
    // Three spines drawn into a 1200 by 900 image for the real analyzer to read.
    const QImage shelf = shelfPhoto({ { u8("LOW HARBOUR  ANA LUA  ABC-1234"), true },
                                        { u8("GULL CHOIR  FERRIES  GC-5521"), false },
                                        { u8("EASTWARD  MARTA QUELL  EW 4412"), true } },
        1200, 900);
    const QString path = dir.filePath(u8("shelf.png"));
    ASSERT_TRUE(shelf.save(path));
    // Catalog numbers are searched first; where one is not on record, the spine's words next.
    const auto replay = DebugHooks::replaySourcesFromFile(fixturePath(u8("replay/shelf_searches.json")));
    ASSERT_TRUE(replay);

    // The live backend reads the photo for real; only its lookups are swapped for the recording.
    BatchMatcher::Backend backend = BatchMatcher::liveBackend();
    backend.lookups = [replay] { return BatchMatcher::facadeLookups([replay] { return replay; }); };
    BatchMatcher matcher(backend);
    ModelContext store(dir.filePath(u8("Vorla.store")));
    // A record for Discogs release 41 is saved beforehand, so one spine's match is expected to be
    // already owned and not added again.
    auto owned = std::make_unique<Record>();
    owned->setDiscogsReleaseID(41);
    store.insert(std::move(owned));
    store.save();
    matcher.setContext(&store);

    matcher.enqueue({ QUrl::fromLocalFile(path) }, PhotoLayout::automatic);
    // Text reading is slow under the sanitizers on a busy machine.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !matcher.isRunning(); }, 240000));

    const QList<BatchItem> &items = matcher.items();
    ASSERT_EQ(items.size(), 3);
    // The row's line is the spine text as the analyzer read it, so its spacing follows the reading
    // and not the drawn string.
    EXPECT_EQ(items[0].line, u8("shelf.png \u00B7 spine 1: LOW HARBOUR ANALUA ABC-1234"));
    EXPECT_EQ(items[0].status.kind, BatchItem::Status::Kind::matched);
    EXPECT_EQ(items[0].chosenID, u8("discogs:11"));
    EXPECT_TRUE(items[0].isAdded());
    EXPECT_EQ(items[1].status.kind, BatchItem::Status::Kind::needsReview);
    EXPECT_EQ(items[1].chosenID, u8("discogs:21"));
    EXPECT_FALSE(items[1].include);
    EXPECT_EQ(items[2].status.kind, BatchItem::Status::Kind::matched);
    EXPECT_TRUE(items[2].alreadyOwned);
    EXPECT_FALSE(items[2].isAdded());
    EXPECT_FALSE(items[2].include);
    // One photo analysed, however many spines it holds.
    EXPECT_EQ(matcher.photosAnalyzed(), 1);

    ModelContext reopened(dir.filePath(u8("Vorla.store")));
    // The owned record plus the one added; the new one comes second.
    ASSERT_EQ(reopened.records().size(), 2);
    EXPECT_EQ(reopened.records()[1]->title(), u8("Low Harbour"));
    EXPECT_EQ(reopened.records()[1]->catalogNumber(), u8("ABC-1234"));
    EXPECT_TRUE(transport.requests().isEmpty());
}

/*
 * Tests MetadataService against a ScriptedTransport that answers requests by exact URL or through
 * a handler and records every request. Each test scripts answers, calls the service, then checks
 * both the result and the exact requests made. The fixture's service has no Discogs token and has
 * the MusicBrainz fallback on. The tests cover how search and barcode lookup gather candidates,
 * how details and tracklist fetch a release, how attachCover picks and times covers, the order
 * refreshedMetadata tries ids and a barcode in, and how current reads the fallback setting.
 * transport.clear() comes before each case, so request counts start from zero.
 */
#include "services/metadata_service.h"

#include "services/lookup_error.h"
#include "services/release_query.h"
#include "support/scripted_transport.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <limits>
#include <variant>

using namespace Qt::StringLiterals;

using namespace vorla;
using vorla::test::readFixture;
using vorla::test::ScriptedTransport;
using vorla::test::VirtualLimiterTime;
using Answer = ScriptedTransport::Answer;

namespace {

// Prefixes that answerServices routes on and that expected URLs are built from. A request URL must
// start with them exactly.
const QString kDiscogs = QStringLiteral("https://api.discogs.com");
const QString kMusicBrainz = QStringLiteral("https://musicbrainz.org/ws/2");
const QString kMBID = QStringLiteral("0f3b7c2a-5d1e-4c8b-9a6f-1e2d3c4b5a69");

// Three Discogs hits in this order: a CD, a vinyl LP and a cassette.
const QByteArray kDiscogsHits = R"({"results": [
    {"id": 1, "title": "A - On CD", "format": ["CD", "Album"]},
    {"id": 2, "title": "A - On Vinyl", "format": ["Vinyl", "LP"], "barcode": ["5012345678900"]},
    {"id": 3, "title": "A - On Tape", "format": ["Cassette"]}]})";
// An empty Discogs search answer; Discogs lists hits under "results".
const QByteArray kNoDiscogsHits = R"({"results": []})";
// An empty MusicBrainz search answer; MusicBrainz lists hits under "releases".
const QByteArray kNoMusicBrainzHits = R"({"releases": []})";

// Keeps each candidate's sourceID in order, so the order of candidates is part of what is
// compared.
QStringList idsOf(const QList<ReleaseCandidate> &candidates)
{
    QStringList ids;
    for (const ReleaseCandidate &c : candidates)
        ids.append(c.sourceID);
    return ids;
}

class MetadataServiceTest : public testing::Test
{
protected:
    // Every Discogs API request gets `discogs`, every MusicBrainz one `musicBrainz`.
    void answerServices(const Answer &discogs, const Answer &musicBrainz)
    {
        // Routing is by URL prefix. Any other URL, such as a cover host, gets an empty optional
        // from the handler.
        transport.setHandler([discogs, musicBrainz](const HttpRequest &request) {
            const QString url = request.url.toString();
            if (url.startsWith(kDiscogs))
                return std::optional(discogs);
            if (url.startsWith(kMusicBrainz))
                return std::optional(musicBrainz);
            return std::optional<Answer>();
        });
    }
    // The host of each request in order, with repeats kept.
    QStringList hostsAsked() const
    {
        QStringList hosts;
        for (const HttpRequest &request : transport.requests())
            hosts.append(request.url.host());
        return hosts;
    }
    QStringList urlsAsked() const { return transport.requestedURLs(); }

    ScriptedTransport transport;
    VirtualLimiterTime time;
    // No token; the second argument turns the MusicBrainz fallback on.
    MetadataService service { std::nullopt, true };
    const QByteArray image = readFixture(u"coverart/front-500.jpg"_s);
    // An HTML page served with status 200 is a reply that succeeds but is no image.
    const QByteArray html = readFixture(u"coverart/not_found.html"_s);
};

// Only source and sourceID are set; details and tracklist read the id as a Discogs release number.
ReleaseCandidate discogsCandidate(const QString &id)
{
    ReleaseCandidate c;
    c.source = MetadataSource::discogs;
    c.sourceID = id;
    return c;
}

} // namespace

TEST_F(MetadataServiceTest, GatherRule)
{
    using Outcome = std::variant<QStringList, LookupError::Kind>;
    const Answer discogsHits(200, kDiscogsHits), discogsNone(200, kNoDiscogsHits), needsToken(401),
        rateLimited(429), discogsDown(500);
    const Answer mbHits(200, readFixture(u"musicbrainz/search.json"_s)),
        mbNone(200, kNoMusicBrainzHits), mbDown(500);
    // The two ids the MusicBrainz search fixture yields, in that order.
    const QStringList mbIDs = { kMBID, QStringLiteral("A1B2C3D4-E5F6-4A7B-8C9D-0E1F2A3B4C5D") };
    const struct
    {
        const char *name;
        Answer discogs, musicBrainz;
        bool useMusicBrainz;
        Outcome expected;
        bool asksMusicBrainz;
    } cases[] = {
        { "Discogs hits, vinyl first", discogsHits, mbHits, true, QStringList { u"2"_s, u"1"_s, u"3"_s },
            false },
        { "nothing, fallback off", discogsNone, mbHits, false, QStringList {}, false },
        { "nothing on Discogs", discogsNone, mbHits, true, mbIDs, true },
        { "Discogs wants a token", needsToken, mbHits, true, mbIDs, true },
        { "both fail", rateLimited, mbDown, true, LookupError::Kind::rateLimited, true },
        { "MusicBrainz fails", discogsNone, mbDown, true, LookupError::Kind::http, true },
        { "Discogs fails, MusicBrainz finds nothing", discogsDown, mbNone, true,
            LookupError::Kind::http, true },
        { "Discogs fails, fallback off", needsToken, mbHits, false, LookupError::Kind::missingToken,
            false },
        { "nothing anywhere", discogsNone, mbNone, true, QStringList {}, true },
    };
    // The rows give the rule. Discogs hits win and MusicBrainz is not asked; the hits come back
    // vinyl first, so 1, 2, 3 becomes 2, 1, 3. When Discogs finds nothing or wants a token and the
    // fallback is on, MusicBrainz's hits are returned. When both fail, Discogs' rateLimited is
    // thrown. With the fallback off, the 401 ends as missingToken.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh service per row carries the row's fallback flag; the fixture's service is not
        // used here.
        const MetadataService service { std::nullopt, c.useMusicBrainz };
        // Free-text search and barcode lookup must follow the same rule.
        for (const bool byBarcode : { false, true }) {
            SCOPED_TRACE(byBarcode ? "lookup(barcode:)" : "search(_:)");
            // Clearing first makes hostsAsked cover only this call.
            transport.clear();
            answerServices(c.discogs, c.musicBrainz);
            Outcome outcome;
            try {
                outcome
                    = idsOf(byBarcode ? service.lookup(u"4006381333931"_s, {})
                                      : service.search(ReleaseQuery { u""_s, u""_s, u""_s, u""_s, u"x"_s }, {}));
            } catch (const LookupError &error) {
                outcome = error.kind();
            }
            EXPECT_EQ(outcome, c.expected);
            EXPECT_EQ(hostsAsked().contains(u"musicbrainz.org"_s), c.asksMusicBrainz);
            // QStringList::startsWith checks the first entry: Discogs is always asked first.
            EXPECT_TRUE(hostsAsked().startsWith(u"api.discogs.com"_s));
        }
    }
}

TEST_F(MetadataServiceTest, DetailsFetchTheCandidatesReleaseWithItsCover)
{
    // The release has no barcode and no image: the candidate's barcode and cover fill in.
    transport.answer(kDiscogs + u"/releases/42"_s, 200, readFixture(u"discogs/release_minimal.json"_s));
    transport.answer(QStringLiteral("https://i.discogs.com/cover.jpg"), 200, image);
    // "+42" is accepted as release 42, the URL answered above, while the ids in
    // DiscogsIdsThatAreNoNumberAreNotFound are refused.
    ReleaseCandidate candidate = discogsCandidate(u"+42"_s);
    candidate.barcode = QStringLiteral("5012345678900");
    candidate.coverURL = QUrl(u"https://i.discogs.com/cover.jpg"_s);

    // The release is fetched first, then the candidate's cover. A stored cover sets coverChanged.
    const RecordDraft draft = service.details(candidate, {});
    EXPECT_EQ(draft.title, QStringLiteral("Bare Release"));
    EXPECT_EQ(draft.barcode, QStringLiteral("5012345678900"));
    EXPECT_EQ(draft.coverImageData, image);
    EXPECT_TRUE(draft.coverChanged);

    // A release with its own barcode keeps it.
    transport.answer(kDiscogs + u"/releases/1000001"_s, 200, readFixture(u"discogs/release_full.json"_s));
    candidate.sourceID = QStringLiteral("1000001");
    EXPECT_EQ(service.details(candidate, {}).barcode, QStringLiteral("5012345678900"));
}

TEST_F(MetadataServiceTest, DetailsOfAMusicBrainzCandidateComeFromMusicBrainz)
{
    // The release URL carries a fixed list of includes; the transport matches the whole string.
    const QString release = kMusicBrainz + u"/release/"_s + kMBID
        + u"?inc=recordings+labels+artist-credits+genres+release-groups&fmt=json"_s;
    transport.answer(release, 200, readFixture(u"musicbrainz/release_full.json"_s));
    transport.answer(u"https://coverartarchive.org/release/"_s + kMBID + u"/front-500"_s, 200, image);
    ReleaseCandidate candidate;
    candidate.source = MetadataSource::musicBrainz;
    candidate.sourceID = kMBID;

    const RecordDraft draft = service.details(candidate, {});
    EXPECT_EQ(draft.musicBrainzID, kMBID);
    EXPECT_EQ(draft.coverImageData, image);
    // First the release, then the Cover Art Archive front-500 cover, and nothing else.
    EXPECT_EQ(urlsAsked(),
        QStringList({ release, u"https://coverartarchive.org/release/"_s + kMBID + u"/front-500"_s }));
    // Cover downloads take no limiter slot.
    EXPECT_TRUE(time.musicBrainzSleeps().isEmpty());
}

TEST_F(MetadataServiceTest, DiscogsIdsThatAreNoNumberAreNotFound)
{
    // Letters, an empty id, digits followed by a letter, and an inner space are all refused.
    for (const char *id : { "abc", "", "12a", "1 2" }) {
        SCOPED_TRACE(id);
        for (const bool tracksOnly : { false, true }) {
            try {
                // The void casts give both branches one type and discard the results; only the
                // exception matters.
                tracksOnly ? (void)service.tracklist(discogsCandidate(QString::fromUtf8(id)), {})
                           : (void)service.details(discogsCandidate(QString::fromUtf8(id)), {});
                ADD_FAILURE() << "no error";
            } catch (const LookupError &error) {
                EXPECT_EQ(error.kind(), LookupError::Kind::notFound);
            }
        }
    }
    // Every refusal comes before any request is made.
    EXPECT_TRUE(transport.requests().isEmpty());
}

TEST_F(MetadataServiceTest, TracklistFetchesNoCover)
{
    transport.answer(kDiscogs + u"/releases/1000001"_s, 200, readFixture(u"discogs/release_full.json"_s));
    const QList<Track> tracks = service.tracklist(discogsCandidate(u"1000001"_s), {});
    ASSERT_EQ(tracks.size(), 2);
    EXPECT_EQ(tracks[1].title, QStringLiteral("Low Tide"));
    // Only the release is requested, although release_full is the fixture used above for a release
    // with a cover.
    EXPECT_EQ(transport.requests().size(), 1);
}

TEST_F(MetadataServiceTest, AttachCoverTriesTheDraftsURLThenTheFallback)
{
    const QString own = QStringLiteral("https://i.discogs.com/own.jpg");
    const QString fallback = QStringLiteral("https://i.discogs.com/fallback.jpg");
    // Covers stop at the first image. A 404, a failed connection, an HTML page or an empty body
    // moves on to the next address. A missing address is skipped, so the request count equals the
    // addresses tried.
    const struct
    {
        const char *name;
        std::optional<Answer> own, fallback; // none: that URL is not given
        std::optional<QByteArray> stored;
        int requests;
    } cases[] = {
        { "own cover", Answer(200, image), Answer(200, html), image, 1 },
        { "own 404, fallback image", Answer(404), Answer(200, image), image, 2 },
        { "own unreachable", Answer::failure(u"no route"_s), Answer(200, image), image, 2 },
        { "both no images", Answer(200, html), Answer(200, QByteArray()), std::nullopt, 2 },
        { "fallback only", std::nullopt, Answer(200, image), image, 1 },
        { "nothing to try", std::nullopt, std::nullopt, std::nullopt, 0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        transport.clear();
        // A present own URL is both scripted and set on the draft. Without it, draft.coverURL
        // stays unset.
        if (c.own)
            transport.answer(QUrl(own), *c.own);
        if (c.fallback)
            transport.answer(QUrl(fallback), *c.fallback);
        RecordDraft draft;
        if (c.own)
            draft.coverURL = QUrl(own);
        service.attachCover(draft, c.fallback ? std::optional(QUrl(fallback)) : std::nullopt, {});
        EXPECT_EQ(draft.coverImageData, c.stored);
        // coverChanged must be set exactly when a cover was stored.
        EXPECT_EQ(draft.coverChanged, c.stored.has_value());
        EXPECT_EQ(transport.requests().size(), c.requests);
        for (const HttpRequest &request : transport.requests())
            EXPECT_FALSE(request.header("Authorization"));
    }

    // The same URL as cover and fallback is asked for once.
    transport.clear();
    transport.answer(own, 200, html);
    RecordDraft draft;
    draft.coverURL = QUrl(own);
    // The same address as own URL and fallback is asked once, even though its HTML reply is no
    // cover.
    service.attachCover(draft, QUrl(own), {});
    EXPECT_EQ(transport.requests().size(), 1);
    EXPECT_FALSE(draft.coverImageData);
}

TEST_F(MetadataServiceTest, ASlowCoverHostHoldsALookupOnlyForTheCoversTime)
{
    // Both covers would answer after a minute; together they may take the time limit.
    const QString own = QStringLiteral("https://i.discogs.com/slow/own.jpg");
    const QString fallback = QStringLiteral("https://i.discogs.com/slow/fallback.jpg");
    // Each cover would answer only after a minute, far beyond the limits set below.
    transport.answer(QUrl(own), Answer(200, image).withDelay(std::chrono::minutes(1)));
    transport.answer(QUrl(fallback), Answer(200, image).withDelay(std::chrono::minutes(1)));
    // A copy, so changing its limit leaves the fixture's service and the default as they are.
    MetadataService limited = service;
    limited.coverTimeLimit = std::chrono::milliseconds(300);
    RecordDraft draft;
    draft.coverURL = QUrl(own);
    QElapsedTimer clock;
    clock.start();
    // The limit is shared by both tries. The own cover uses up the 300 ms, so the fallback is
    // never requested.
    limited.attachCover(draft, QUrl(fallback), {});
    // Well under the one-minute delay, so the wait was cut by the limit and not by the reply.
    EXPECT_LT(clock.elapsed(), 20'000);
    EXPECT_FALSE(draft.coverImageData);
    EXPECT_EQ(transport.requestedURLs(), QStringList { own });

    // A quick cover within the limit is kept, and the limit ends with the lookup.
    transport.clear();
    // A 20 ms reply fits within the 30 s limit and is stored.
    transport.answer(QUrl(own), Answer(200, image).withDelay(std::chrono::milliseconds(20)));
    draft = RecordDraft();
    draft.coverURL = QUrl(own);
    limited.coverTimeLimit = std::chrono::seconds(30);
    clock.restart();
    limited.attachCover(draft, QUrl(fallback), {});
    EXPECT_EQ(draft.coverImageData, image);
    EXPECT_LT(clock.elapsed(), 20'000);
    // A default-constructed service still has kCoverTimeLimit.
    EXPECT_EQ(MetadataService().coverTimeLimit, MetadataService::kCoverTimeLimit);
}

TEST_F(MetadataServiceTest, RefreshedMetadataOrder)
{
    const QString discogsRelease = kDiscogs + u"/releases/1000001"_s;
    const QString discogsCover = QStringLiteral("https://i.discogs.com/images/front.jpg");
    const QString mbRelease = kMusicBrainz + u"/release/"_s + kMBID
        + u"?inc=recordings+labels+artist-credits+genres+release-groups&fmt=json"_s;
    const QString mbCover = u"https://coverartarchive.org/release/"_s + kMBID + u"/front-500"_s;
    // The barcode search URL, with its query items in the order the service sends them.
    const QString barcodeSearch
        = kDiscogs + u"/database/search?barcode=074643521109&per_page=25&type=release"_s;
    const QString vinylRelease = kDiscogs + u"/releases/2"_s;

    // Resets the transport and scripts all six URLs. Each row's asked list then shows which of
    // them the service used, in order.
    const auto script = [&] {
        transport.clear();
        transport.answer(discogsRelease, 200, readFixture(u"discogs/release_full.json"_s));
        transport.answer(discogsCover, 200, image);
        transport.answer(mbRelease, 200, readFixture(u"musicbrainz/release_full.json"_s));
        transport.answer(mbCover, 200, image);
        transport.answer(barcodeSearch, 200, kDiscogsHits);
        transport.answer(vinylRelease, 200, readFixture(u"discogs/release_minimal.json"_s));
    };

    const struct
    {
        const char *name;
        std::optional<qint64> discogsID;
        std::optional<QString> musicBrainzID;
        const char *barcode;
        QStringList asked;
        bool drafted;
    } cases[] = {
        { "both ids: only Discogs", 1000001, kMBID, "074643521109",
            { discogsRelease, discogsCover }, true },
        { "MusicBrainz id", std::nullopt, kMBID, "074643521109", { mbRelease, mbCover }, true },
        // An empty id is no id: the barcode is still tried.
        { "empty MusicBrainz id", std::nullopt, QString(), "074643521109",
            { barcodeSearch, vinylRelease }, true },
        { "empty MusicBrainz id, no barcode", std::nullopt, QString(), "", {}, false },
        { "barcode of letters", std::nullopt, std::nullopt, "abc", {}, false },
        { "barcode: the first hit after vinyl-first", std::nullopt, std::nullopt, "074643521109",
            { barcodeSearch, vinylRelease }, true },
        // Discogs numbers releases from 1: a smaller number is no id and blocks nothing.
        { "Discogs id -5", -5, std::nullopt, "074643521109", { barcodeSearch, vinylRelease },
            true },
        { "Discogs id -2^63", std::numeric_limits<qint64>::min(), kMBID, "",
            { mbRelease, mbCover }, true },
    };
    // A valid Discogs id is used alone: the release, then its cover. Otherwise a valid MusicBrainz
    // id is used: the release, then its Cover Art Archive cover. Otherwise the barcode is searched
    // and the first hit after vinyl-first ordering is fetched, which is release 2. That release
    // has no image, so no cover request follows. An empty MusicBrainz id or a Discogs id below 1,
    // down to -2^63, counts as absent. Letters in the barcode give no request and no draft.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        script();
        const std::optional<RecordDraft> draft
            = service.refreshedMetadata(c.discogsID, c.musicBrainzID, QString::fromUtf8(c.barcode), {});
        EXPECT_EQ(draft.has_value(), c.drafted);
        EXPECT_EQ(urlsAsked(), c.asked);
    }

    // The release found by barcode carries the hit's barcode where it has none.
    script();
    // Hit 2 carries barcode 5012345678900 and release_minimal has none, so the draft takes the
    // hit's barcode.
    EXPECT_EQ(service.refreshedMetadata(std::nullopt, std::nullopt, u"074643521109"_s, {})->barcode,
        QStringLiteral("5012345678900"));
}

TEST_F(MetadataServiceTest, RefreshedMetadataReportsFailuresAndMisses)
{
    // A failing Discogs release is thrown; neither MusicBrainz nor the barcode is tried.
    transport.answer(kDiscogs + u"/releases/7"_s, 500);
    // The 500 on release 7 is thrown at once. The one request shows the MusicBrainz id and the
    // barcode were never tried.
    EXPECT_THROW(service.refreshedMetadata(7, kMBID, u"074643521109"_s, {}), LookupError);
    EXPECT_EQ(transport.requests().size(), 1);

    transport.clear();
    // Id 0 and an empty barcode leave nothing to try: no draft, no request.
    EXPECT_FALSE(service.refreshedMetadata(0, std::nullopt, u""_s, {}));
    // A MusicBrainz id that is not a valid id throws instead of being skipped, and still makes no
    // request.
    EXPECT_THROW(
        service.refreshedMetadata(std::nullopt, QStringLiteral("abc"), u""_s, {}), LookupError);
    EXPECT_TRUE(transport.requests().isEmpty());

    answerServices(Answer(200, kNoDiscogsHits), Answer(200, kNoMusicBrainzHits));
    // A barcode found on neither service gives no draft rather than an error.
    EXPECT_FALSE(service.refreshedMetadata(std::nullopt, std::nullopt, u"074643521109"_s, {}));
}

TEST(MetadataService, CurrentReadsTheFallbackSetting)
{
    const struct
    {
        const char *name;
        std::optional<QVariant> stored;
        bool expected;
    } cases[] = {
        { "never set", std::nullopt, true },
        { "off", QVariant(false), false },
        { "on", QVariant(true), true },
        // How a bool comes back from the settings file in a later run.
        { "off as stored in the file", QVariant(QStringLiteral("false")), false },
        { "other text", QVariant(QStringLiteral("no")), true },
        { "a number", QVariant(0), true },
    };
    // QSettings writes the application's real settings, so the key is removed after the loop.
    QSettings settings;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored)
            settings.setValue(MetadataService::kUseMusicBrainzKey, *c.stored);
        else
            settings.remove(MetadataService::kUseMusicBrainzKey);
        // Only false or the text "false" turns the fallback off. An unset key, other text or the
        // number 0 leaves it on.
        EXPECT_EQ(MetadataService::current().useMusicBrainz, c.expected);
    }
    settings.remove(MetadataService::kUseMusicBrainzKey);
}

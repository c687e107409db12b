/*
 * Tests the MusicBrainz JSON layer in two stages. First, decodeMBSearch and decodeMBRelease turn
 * raw answer bytes into MBSearch and MBRelease structures. Their optional members stay empty when
 * the JSON leaves them out, and a wrong shape is rejected with a message naming the failing path.
 * Second, MusicBrainzClient::parseSearch and parseRelease turn the same bytes into
 * ReleaseCandidate and RecordDraft values, checked for derived text, years, URLs, genres and track
 * positions. decodingFailure returns a failed decode's message as a std::string, so cases can
 * search it for an expected phrase. The later tests cover page and track bounds on huge answers
 * and the removal of control characters from every text field.
 */
#include "services/musicbrainz_json.h"

#include "services/bounded_json.h"
#include "services/musicbrainz_client.h"

#include "decoding_failure.h"
#include "support/answer_texts.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace vorla;
using vorla::test::decodingFailure;
using vorla::test::readFixture;

// Index 0 of the search fixture is the richest hit and index 2 the barest; index 1 is not
// inspected here.
TEST(MusicBrainzJson, DecodesSearchReleasesWithMissingAndNullMembers)
{
    const MBSearch search = decodeMBSearch(readFixture(u"musicbrainz/search.json"_s));
    ASSERT_EQ(search.releases.size(), 3);

    const MBRelease &full = search.releases[0];
    EXPECT_EQ(full.date, QStringLiteral("1977-05"));
    ASSERT_TRUE(full.artistCredit);
    EXPECT_EQ(full.artistCredit->at(0).joinphrase, QStringLiteral(" & "));
    // The second credit carries no joinphrase, so the optional is empty rather than holding an
    // empty string.
    EXPECT_FALSE(full.artistCredit->at(1).joinphrase);
    ASSERT_TRUE(full.labelInfo);
    // A label-info entry can lack its label object and still count as an entry; the second entry
    // shows that a present label keeps its name.
    EXPECT_FALSE(full.labelInfo->at(0).label);
    EXPECT_EQ(full.labelInfo->at(1).label->name, QStringLiteral("Later Label"));
    ASSERT_TRUE(full.media);
    // A medium without a tracks member decodes with an empty optional, which differs from an empty
    // list.
    EXPECT_FALSE(full.media->at(0).tracks);
    EXPECT_FALSE(full.releaseGroup);

    // Every optional member is absent on this hit, and each one decodes to an empty optional
    // instead of failing the whole search.
    const MBRelease &bare = search.releases[2];
    EXPECT_FALSE(bare.date);
    EXPECT_FALSE(bare.barcode);
    EXPECT_FALSE(bare.artistCredit);
    EXPECT_FALSE(bare.labelInfo);
    EXPECT_FALSE(bare.media);
}

TEST(MusicBrainzJson, DecodesReleaseWithMediaTracksAndGenres)
{
    const MBRelease release = decodeMBRelease(readFixture(u"musicbrainz/release_full.json"_s));
    ASSERT_TRUE(release.media);
    ASSERT_EQ(release.media->size(), 3);
    EXPECT_EQ(release.media->at(1).position, 2);
    ASSERT_TRUE(release.media->at(1).tracks);
    // Lengths stay in milliseconds as given: 3600000 ms is one hour.
    EXPECT_EQ(release.media->at(1).tracks->at(0).length, 3600000);
    // The second track has no usable length, so its optional is empty rather than zero.
    EXPECT_FALSE(release.media->at(1).tracks->at(1).length);
    EXPECT_FALSE(release.media->at(2).format);
    ASSERT_TRUE(release.releaseGroup);
    ASSERT_TRUE(release.releaseGroup->genres);
    EXPECT_EQ(release.releaseGroup->genres->size(), 5);
    // A genre may come without a vote count; the draft conversion later sorts such genres last.
    EXPECT_FALSE(release.releaseGroup->genres->at(1).count);

    // The minimal lookup has only id and title, so both the release's genres and its release group
    // stay empty.
    const MBRelease bare = decodeMBRelease(readFixture(u"musicbrainz/release_minimal.json"_s));
    EXPECT_EQ(bare.title, QStringLiteral("Bare Release"));
    EXPECT_FALSE(bare.genres);
    EXPECT_FALSE(bare.releaseGroup);
}

// Each case is the smallest JSON that breaks one rule, paired with a phrase the failure message
// must contain. Matching a substring lets the message carry more context around it.
TEST(MusicBrainzJson, RejectsAnswersOfTheWrongShape)
{
    const struct
    {
        const char *json;
        const char *problem;
    } searches[] = {
        { R"({"count": 0})", "\"releases\" is missing" },
        { R"({"releases": [{"title": "T"}]})", "\"releases[0].id\" is missing" },
        { R"({"releases": [{"id": "x"}]})", "\"releases[0].title\" is missing" },
        { R"({"releases": [{"id": 5, "title": "T"}]})",
            "\"releases[0].id\" is a number, not text" },
    };
    // The lambda takes only the bytes, which gives decodingFailure a callable of one argument.
    const auto decodeSearch = [](const QByteArray &bytes) { return decodeMBSearch(bytes); };
    for (const auto &c : searches) {
        // SCOPED_TRACE prints the offending JSON with any failure, and the streamed message shows
        // the whole text when the phrase is not found.
        SCOPED_TRACE(c.json);
        EXPECT_NE(decodingFailure(decodeSearch, c.json).find(c.problem), std::string::npos)
            << decodingFailure(decodeSearch, c.json);
    }

    // Paths are reported through nested member names and list indexes, such as
    // media[0].tracks[0].length. A wrong type names the JSON type actually found, and a fractional
    // number is rejected where a whole one is required.
    const struct
    {
        const char *json;
        const char *problem;
    } releases[] = {
        { R"({"id": "x", "title": "T", "artist-credit": [{"joinphrase": " & "}]})",
            "\"artist-credit[0].name\" is missing" },
        { R"({"id": "x", "title": "T", "label-info": [{"label": {}}]})",
            "\"label-info[0].label.name\" is missing" },
        { R"({"id": "x", "title": "T", "label-info": [{"catalog-number": 12}]})",
            "\"label-info[0].catalog-number\" is a number" },
        { R"({"id": "x", "title": "T", "media": [{"tracks": [{"number": "1"}]}]})",
            "\"media[0].tracks[0].title\" is missing" },
        { R"({"id": "x", "title": "T", "media": [{"tracks": [{"title": "a", "length": 1.5}]}]})",
            "\"media[0].tracks[0].length\" is not a whole number" },
        { R"({"id": "x", "title": "T", "media": [{"position": "2"}]})",
            "\"media[0].position\" is text" },
        { R"({"id": "x", "title": "T", "genres": [{"count": 3}]})",
            "\"genres[0].name\" is missing" },
        { R"({"id": "x", "title": "T", "release-group": {"genres": [{"name": 1}]}})",
            "\"release-group.genres[0].name\" is a number" },
        { R"({"id": "x", "title": "T", "release-group": []})", "\"release-group\" is a list" },
        { R"(not json)", "not valid JSON" },
    };
    // Text that is not JSON at all fails through the same channel, so one loop covers both syntax
    // and structure.
    for (const auto &c : releases) {
        SCOPED_TRACE(c.json);
        EXPECT_NE(decodingFailure(decodeMBRelease, c.json).find(c.problem), std::string::npos)
            << decodingFailure(decodeMBRelease, c.json);
    }
}

TEST(MusicBrainzConversion, SearchReleasesBecomeCandidates)
{
    const QList<ReleaseCandidate> candidates
        = MusicBrainzClient::parseSearch(readFixture(u"musicbrainz/search.json"_s));
    // Of the three decoded releases, parseSearch keeps only those whose id is a UUID.
    ASSERT_EQ(candidates.size(), 2); // the hit whose id is no UUID is dropped

    const ReleaseCandidate &full = candidates[0];
    // Every derived address is built from this id: the two cover sizes, front-250 and front-500,
    // and the MusicBrainz release page.
    const QString id = QStringLiteral("0f3b7c2a-5d1e-4c8b-9a6f-1e2d3c4b5a69");
    EXPECT_EQ(full.source, MetadataSource::musicBrainz);
    EXPECT_EQ(full.sourceID, id);
    // id() joins the source name and sourceID with a colon.
    EXPECT_EQ(full.id(), QStringLiteral("musicBrainz:") + id);
    EXPECT_EQ(full.title, QStringLiteral("Harbour Songs"));
    // The artist is the credited names joined by each credit's joinphrase, here " & ".
    EXPECT_EQ(full.artist, QStringLiteral("Northern Lights & The Tide"));
    // The year is read from the start of the date, so "1977-05" gives 1977.
    EXPECT_EQ(full.year, 1977);
    EXPECT_EQ(full.label, QString()); // the first label info has no label
    EXPECT_EQ(full.catalogNumber, QStringLiteral("HR 101"));
    // A format that occurs on two media is written with its count and a multiplication sign, and
    // different formats are joined with " + ".
    EXPECT_EQ(full.format, QStringLiteral("2\u00D712\" Vinyl + CD"));
    EXPECT_EQ(full.country, QStringLiteral("GB"));
    EXPECT_EQ(full.barcode, QStringLiteral("5012345678900"));
    EXPECT_EQ(full.thumbnailURL, QUrl(u"https://coverartarchive.org/release/"_s + id + u"/front-250"_s));
    EXPECT_EQ(full.coverURL, QUrl(u"https://coverartarchive.org/release/"_s + id + u"/front-500"_s));
    EXPECT_EQ(full.webURL, QUrl(u"https://musicbrainz.org/release/"_s + id));
    // owners stays empty for MusicBrainz candidates.
    EXPECT_FALSE(full.owners);

    // The bare hit is kept, with empty strings and an empty year in place of the missing members.
    const ReleaseCandidate &bare = candidates[1];
    EXPECT_EQ(bare.title, QStringLiteral("Bare Hit"));
    EXPECT_EQ(bare.artist, QString());
    EXPECT_FALSE(bare.year);
    EXPECT_EQ(bare.format, QString());
    EXPECT_EQ(bare.barcode, QString());

    // An answer with no releases yields an empty list, not an error.
    EXPECT_TRUE(
        MusicBrainzClient::parseSearch(readFixture(u"musicbrainz/search_empty.json"_s)).isEmpty());
}

TEST(MusicBrainzConversion, ReleaseBecomesDraft)
{
    const RecordDraft draft
        = MusicBrainzClient::parseRelease(readFixture(u"musicbrainz/release_full.json"_s));
    const QString id = QStringLiteral("0f3b7c2a-5d1e-4c8b-9a6f-1e2d3c4b5a69");
    EXPECT_EQ(draft.title, QStringLiteral("Harbour Songs"));
    // Credited names are used as they stand.
    EXPECT_EQ(draft.artist, QStringLiteral("Northern Lights (2) & The Tide"));
    EXPECT_EQ(draft.year, 1977);
    EXPECT_EQ(draft.label, QStringLiteral("Harbour Records"));
    EXPECT_EQ(draft.catalogNumber, QStringLiteral("HR 101"));
    // A medium without a format is named Unknown in the joined string.
    EXPECT_EQ(draft.format, QStringLiteral("2\u00D712\" Vinyl + Unknown"));
    // The release group's genres win; by votes, the one without a count last and cut off.
    EXPECT_EQ(draft.genres, QStringList({ u"Singer-Songwriter"_s, u"Pop"_s, u"Folk Rock"_s, u"Rock"_s }));
    // styles stay empty for MusicBrainz drafts.
    EXPECT_TRUE(draft.styles.isEmpty());

    // Expected position, title and formatted duration of each track, in order. An empty duration
    // stands for a missing or zero length, and "60:00" shows that minutes are not wrapped into
    // hours.
    const struct
    {
        const char *position, *title, *duration;
    } tracks[] = {
        { "A1", "Lighthouse", "4:05" }, // 245999 ms: seconds are truncated
        { "1-1", "Low Tide", "" }, // a length of 0
        { "2-03", "Harbour Lights", "60:00" },
        { "B2", "Undertow", "" },
    };
    // Tracks of all media are flattened into one list in medium order.
    ASSERT_EQ(draft.tracks.size(), std::size(tracks));
    for (size_t i = 0; i < std::size(tracks); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(draft.tracks[i].position, QString::fromUtf8(tracks[i].position));
        EXPECT_EQ(draft.tracks[i].title, QString::fromUtf8(tracks[i].title));
        EXPECT_EQ(draft.tracks[i].duration, QString::fromUtf8(tracks[i].duration));
    }

    EXPECT_EQ(draft.coverURL, QUrl(u"https://coverartarchive.org/release/"_s + id + u"/front-500"_s));
    EXPECT_EQ(draft.musicBrainzID, id);
    EXPECT_EQ(draft.sourceURL, QStringLiteral("https://musicbrainz.org/release/") + id);
    // The draft sets neither a Discogs release id nor cover image bytes.
    EXPECT_FALSE(draft.discogsReleaseID);
    EXPECT_FALSE(draft.coverImageData);
}

// A minimal release turns every optional part into an empty value rather than failing.
TEST(MusicBrainzConversion, BareReleaseGetsEmptyValues)
{
    const RecordDraft draft
        = MusicBrainzClient::parseRelease(readFixture(u"musicbrainz/release_minimal.json"_s));
    EXPECT_EQ(draft.artist, QString());
    EXPECT_FALSE(draft.year);
    EXPECT_EQ(draft.format, QString()); // replaces the empty draft's default
    EXPECT_TRUE(draft.genres.isEmpty());
    EXPECT_TRUE(draft.tracks.isEmpty());
    EXPECT_EQ(draft.musicBrainzID, QStringLiteral("a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d"));
}

// Each case splices extra members into an otherwise minimal release. catalogNumber is always
// expected empty: in the label-info case the catalog number sits only on the second entry, so
// label and catalog number come from the first entry alone.
TEST(MusicBrainzConversion, YearLabelAndGenreRules)
{
    const struct
    {
        const char *members;
        std::optional<int> year;
        const char *label;
        QStringList genres;
    } cases[] = {
        { R"("date": "1977")", 1977, "", {} },
        { R"("date": "1776")", std::nullopt, "", {} },
        { R"("date": "197")", std::nullopt, "", {} },
        { R"("date": "circa 1970")", std::nullopt, "", {} },
        { R"("label-info": [])", std::nullopt, "", {} },
        { R"("label-info": [{"label": {"name": "First"}}, {"catalog-number": "X1"}])", std::nullopt,
            "First", {} },
        // An empty release-group list falls back to the release's own genres.
        { R"("genres": [{"name": "hip hop", "count": 1}], "release-group": {"genres": []})",
            std::nullopt, "", { u"Hip Hop"_s } },
        { R"("genres": [{"name": "UK garage"}], "release-group": {})", std::nullopt, "",
            { u"Uk Garage"_s } },
    };
    // Years: "1977" is taken, while "1776", the three-digit "197" and "circa 1970" give none.
    // Genres: each word is capitalised and the rest lower-cased, so "UK garage" becomes "Uk
    // Garage". An empty or absent release-group genre list falls back to the release's own genres.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.members);
        // The id is a valid UUID so the release is accepted, and the case's members are inserted
        // before the closing brace.
        const QByteArray json = QByteArray(R"({"id": "a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d", )")
            + R"("title": "T", )" + c.members + "}";
        const RecordDraft draft = MusicBrainzClient::parseRelease(json);
        EXPECT_EQ(draft.year, c.year);
        EXPECT_EQ(draft.label, QString::fromUtf8(c.label));
        EXPECT_EQ(draft.catalogNumber, QString());
        EXPECT_EQ(draft.genres, c.genres);
    }
}

// With one medium the track number stands alone. With two or more it is prefixed by the medium
// position, and a medium without a position counts as 1, so number 3 becomes "1-3".
TEST(MusicBrainzConversion, SingleMediumKeepsTrackNumbersAndMissingPositionCountsAsOne)
{
    const RecordDraft single = MusicBrainzClient::parseRelease(
        R"({"id": "0f3b7c2a-5d1e-4c8b-9a6f-1e2d3c4b5a69", "title": "T",
        "media": [{"tracks": [{"number": "3", "title": "a"}]}]})");
    ASSERT_EQ(single.tracks.size(), 1);
    EXPECT_EQ(single.tracks[0].position, QStringLiteral("3"));

    // Media without tracks still count towards "several media".
    const RecordDraft two = MusicBrainzClient::parseRelease(
        R"({"id": "0f3b7c2a-5d1e-4c8b-9a6f-1e2d3c4b5a69", "title": "T",
        "media": [{"tracks": [{"number": "3", "title": "a"}, {"title": "b"}]}, {"format": "CD"}]})");
    ASSERT_EQ(two.tracks.size(), 2);
    EXPECT_EQ(two.tracks[0].position, QStringLiteral("1-3"));
    // A track without a number gets an empty position even on a release with several media.
    EXPECT_EQ(two.tracks[1].position, QString());
    // The format follows medium order, with Unknown for the medium that names none.
    EXPECT_EQ(two.format, QStringLiteral("Unknown + CD"));
}

// The search answer holds 300000 copies of a release with an empty media list. parseSearch keeps
// only the first page, 25 by default or as many as its second argument asks.
TEST(MusicBrainzConversion, HugeAnswersKeepThePageAndBoundedTracks)
{
    const QByteArray release
        = R"({"id": "0f3b7c2a-5d1e-4c8b-9a6f-1e2d3c4b5a69", "title": "T", "media": [)";
    QByteArray search = R"({"count": 300000, "releases": [)";
    for (int i = 0; i < 300'000; ++i)
        search += (i ? "," : "") + release + "]}";
    search += "]}";
    EXPECT_EQ(MusicBrainzClient::parseSearch(search).size(), 25);
    EXPECT_EQ(MusicBrainzClient::parseSearch(search, 3).size(), 3);

    // Three media of 3,000 tracks each, and a medium of a million more: 5,000 tracks in all.
    QByteArray json = release;
    // Each track ends with a comma; chop(1) removes the last one so the list stays valid JSON.
    const QByteArray track = R"({"title":"t","number":"1"},)";
    // That is 1009000 tracks in all across four media, far more than the track bound.
    for (const int count : { 3000, 3000, 3000, 1'000'000 }) {
        json += R"({"format": "CD", "tracks": [)" + track.repeated(count);
        json.chop(1);
        json += "]},";
    }
    // Drops the comma after the last medium before closing the list and the object.
    json.chop(1);
    json += "]}";
    const RecordDraft draft = MusicBrainzClient::parseRelease(json);
    ASSERT_EQ(draft.tracks.size(), json::kMaxTracks);
    EXPECT_EQ(draft.tracks.first().position, u"1-1"_s);
    EXPECT_EQ(draft.tracks.last().position, u"1-1"_s); // media without a position count as 1
    // All four media count in the format even though their tracks are cut off.
    EXPECT_EQ(draft.format, u"4\u00D7CD"_s);
}

// What an answer holds enters the library only as a release year and as text without control
// characters, whichever field it arrives in.
TEST(MusicBrainzConversion, KeepsOnlyReleaseYearsAndTextWithoutControlCharacters)
{
    // Each control-text case puts its raw text into every text field of one release. The release
    // is parsed both as a lookup and as the only search hit, and every field must come out as the
    // case's oneLine form.
    const QString id = u"a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d"_s;
    const auto json = [](const QJsonObject &object) {
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    };
    // C0 controls below 0x20, DEL, and C1 controls up to 0x9f count as control characters.
    const auto hasControlCharacter = [](const QString &text) {
        return std::any_of(text.begin(), text.end(),
            [](QChar c) { return c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() < 0xa0); });
    };
    for (const auto &c : test::controlTextCases()) {
        SCOPED_TRACE(c.given.toStdString());
        const QJsonObject release {
            { u"id"_s, id },
            { u"title"_s, c.given },
            { u"artist-credit"_s, QJsonArray { QJsonObject { { u"name"_s, c.given } } } },
            { u"label-info"_s,
                QJsonArray { QJsonObject { { u"catalog-number"_s, c.given },
                    { u"label"_s, QJsonObject { { u"name"_s, c.given } } } } } },
            { u"media"_s,
                QJsonArray { QJsonObject { { u"format"_s, c.given },
                    { u"tracks"_s,
                        QJsonArray { QJsonObject {
                            { u"number"_s, c.given }, { u"title"_s, c.given } } } } } } },
            { u"genres"_s, QJsonArray { QJsonObject { { u"name"_s, c.given } } } },
            { u"country"_s, c.given },
            { u"barcode"_s, c.given },
        };
        const RecordDraft draft = MusicBrainzClient::parseRelease(json(release));
        // Title, artist, label, catalog number, format, country and barcode all go through the
        // same cleaning.
        for (const QString &text : { draft.title, draft.artist, draft.label, draft.catalogNumber,
                 draft.format, draft.country, draft.barcode })
            EXPECT_EQ(text, c.oneLine);
        ASSERT_EQ(draft.tracks.size(), 1);
        EXPECT_EQ(draft.tracks[0].position, c.oneLine);
        EXPECT_EQ(draft.tracks[0].title, c.oneLine);
        ASSERT_EQ(draft.genres.size(), 1);
        EXPECT_FALSE(hasControlCharacter(draft.genres[0])); // capitalised, so not oneLine itself

        // The same release, wrapped as a search answer, must clean the candidate's fields in the
        // same way.
        const QList<ReleaseCandidate> hits = MusicBrainzClient::parseSearch(
            json({ { u"releases"_s, QJsonArray { release } } }));
        ASSERT_EQ(hits.size(), 1);
        for (const QString &text : { hits[0].title, hits[0].artist, hits[0].label,
                 hits[0].catalogNumber, hits[0].format, hits[0].country, hits[0].barcode })
            EXPECT_EQ(text, c.oneLine);
    }

    // Each year text is checked three ways, which must all agree: the draft from a lookup, the
    // candidate from a search, and draftFromCandidate built from that candidate.
    for (const auto &c : test::yearTextCases()) {
        SCOPED_TRACE(c.text);
        const QJsonObject release { { u"id"_s, id }, { u"title"_s, u"T"_s },
            { u"date"_s, QString::fromUtf8(c.text) } };
        EXPECT_EQ(MusicBrainzClient::parseRelease(json(release)).year, c.year);
        const QList<ReleaseCandidate> hits = MusicBrainzClient::parseSearch(
            json({ { u"releases"_s, QJsonArray { release } } }));
        ASSERT_EQ(hits.size(), 1);
        EXPECT_EQ(hits[0].year, c.year);
        EXPECT_EQ(draftFromCandidate(hits[0]).year, c.year);
    }
}

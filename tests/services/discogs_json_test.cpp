/*
 * Tests that Discogs JSON answers decode into the D records and that DiscogsClient turns them into
 * ReleaseCandidate and RecordDraft values. Input comes from fixture files through readFixture,
 * from inline JSON text, or from QJsonObject values serialized by answer. A rejected answer is
 * checked by running the decoder through decodingFailure and finding the expected phrase inside
 * the DecodingError message. The phrase names the member's path, with list indices and dots, so a
 * maintainer can see which member broke. The conversion tests pin the rules for bounding, cleaning
 * and choosing values.
 */
#include "services/discogs_json.h"

#include "services/bounded_json.h"
#include "services/collection_csv.h"
#include "services/discogs_client.h"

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

// The fixture has three hits: one with every member, one whose "community" lacks "have" and which
// has no "country", and one whose members are null. A null member decodes as absent, the same as a
// missing one.
TEST(DiscogsJson, DecodesSearchHitsWithMissingAndNullMembers)
{
    const DSearchResponse response
        = decodeDSearchResponse(readFixture(u"discogs/search_barcode.json"_s));
    ASSERT_EQ(response.results.size(), 3);

    const DSearchResult &full = response.results[0];
    EXPECT_EQ(full.id, 1000001);
    EXPECT_EQ(full.title, QStringLiteral("Northern Lights (2) - Harbour Songs"));
    EXPECT_EQ(full.year, QStringLiteral("1977"));
    EXPECT_EQ(full.format, QStringList({ u"Vinyl"_s, u"LP"_s, u"Album"_s }));
    EXPECT_EQ(full.coverImage, QStringLiteral("https://i.discogs.com/cover/1000001.jpg"));
    ASSERT_TRUE(full.community);
    EXPECT_EQ(full.community->have, 40);

    // The object itself is present even though its only checked member is absent.
    EXPECT_TRUE(response.results[1].community);
    EXPECT_FALSE(response.results[1].community->have);
    EXPECT_FALSE(response.results[1].country);

    const DSearchResult &nulls = response.results[2];
    EXPECT_FALSE(nulls.title);
    EXPECT_FALSE(nulls.year);
    EXPECT_FALSE(nulls.format);
    EXPECT_FALSE(nulls.label);
    EXPECT_FALSE(nulls.thumb);
    EXPECT_FALSE(nulls.coverImage);
    EXPECT_FALSE(nulls.community);
}

TEST(DiscogsJson, DecodesReleaseAndItsNestedRecords)
{
    const DRelease release = decodeDRelease(readFixture(u"discogs/release_full.json"_s));
    EXPECT_EQ(release.id, 1000001);
    EXPECT_EQ(release.title, QStringLiteral("Harbour Songs"));
    // The decoder keeps a year of 0 as a present value; only the conversion treats it as no year
    // (see ReleaseBecomesDraft).
    EXPECT_EQ(release.year, 0);
    ASSERT_TRUE(release.artists);
    ASSERT_EQ(release.artists->size(), 3);
    EXPECT_EQ(release.artists->at(1).anv, QStringLiteral("B."));
    EXPECT_EQ(release.artists->at(1).join, QStringLiteral("Feat."));
    ASSERT_TRUE(release.tracklist);
    ASSERT_EQ(release.tracklist->size(), 5);
    EXPECT_EQ(release.tracklist->at(0).type, QStringLiteral("heading"));
    // Row 2 has neither "type_" nor "duration", and both stay absent rather than becoming empty
    // text.
    EXPECT_FALSE(release.tracklist->at(2).type);
    EXPECT_FALSE(release.tracklist->at(2).duration);
    ASSERT_TRUE(release.formats);
    EXPECT_EQ(release.formats->at(0).qty, QStringLiteral("2"));
    EXPECT_FALSE(release.formats->at(1).descriptions);
    ASSERT_TRUE(release.images);
    EXPECT_EQ(release.images->at(1).type, QStringLiteral("primary"));
    ASSERT_TRUE(release.identifiers);
    EXPECT_EQ(release.identifiers->at(1).value, QStringLiteral("5 012345 678900"));
}

TEST(DiscogsJson, NullOptionalMembersOfAReleaseAreAbsent)
{
    // The minimal fixture leaves every optional member of a release null, so each optional field
    // is empty while "id" and "title" decode.
    const DRelease release = decodeDRelease(readFixture(u"discogs/release_minimal.json"_s));
    EXPECT_EQ(release.id, 42);
    EXPECT_FALSE(release.artists);
    EXPECT_FALSE(release.year);
    EXPECT_FALSE(release.released);
    EXPECT_FALSE(release.genres);
    EXPECT_FALSE(release.labels);
    EXPECT_FALSE(release.tracklist);
    EXPECT_FALSE(release.images);
    EXPECT_FALSE(release.uri);
}

TEST(DiscogsJson, WholeNumbersWrittenWithAFractionStillDecode)
{
    // 7.0 is accepted as 7 and 1.977e3 as 1977, because each has no fractional part.
    EXPECT_EQ(decodeDRelease(R"({"id": 7.0, "title": "T", "year": 1.977e3})").year, 1977);
    // The lowest qint64 value is still whole and in range. One above the highest, as in the
    // rejection table, is not.
    EXPECT_EQ(decodeDRelease(R"({"id": -9223372036854775808, "title": "T"})").id,
        std::numeric_limits<qint64>::min());
}

// Each row pairs malformed input with a phrase its message must contain. Top-level problems (not
// an object, not valid JSON, empty input) carry no member path.
TEST(DiscogsJson, RejectsAnswersOfTheWrongShape)
{
    const struct
    {
        const char *json;
        const char *problem;
    } searches[] = {
        { R"({"pagination": {}})", "\"results\" is missing" },
        { R"({"results": null})", "\"results\" is null" },
        { R"({"results": {}})", "\"results\" is an object, not a list" },
        { R"({"results": [{"title": "No id"}]})", "\"results[0].id\" is missing" },
        { R"({"results": [{"id": 1}, {"id": 2, "year": 1977}]})",
            "\"results[1].year\" is a number, not text" },
        { R"({"results": [{"id": "3"}]})", "\"results[0].id\" is text, not a number" },
        { R"({"results": [{"id": 3.5}]})", "\"results[0].id\" is not a whole number" },
        { R"({"results": [{"id": 9223372036854775808}]})",
            "\"results[0].id\" is not a whole number" },
        { R"({"results": [{"id": 1, "format": ["Vinyl", 12]}]})",
            "\"results[0].format[1]\" is a number, not text" },
        { R"({"results": [{"id": 1, "community": {"have": "many"}}]})",
            "\"results[0].community.have\" is text" },
        { R"({"results": [null]})", "\"results[0]\" is not an object" },
        { R"([])", "not a JSON object" },
        { R"({"results": [)", "not valid JSON" },
        { "", "not valid JSON" },
    };
    // decodingFailure calls its decoder with a QByteArray, and the lambda gives it exactly that
    // parameter.
    const auto decodeSearch = [](const QByteArray &bytes) { return decodeDSearchResponse(bytes); };
    for (const auto &c : searches) {
        SCOPED_TRACE(c.json);
        // A decode that succeeds returns "", in which no phrase is found, so it fails the check
        // too. The streamed message decodes again only to show what was actually reported.
        EXPECT_NE(decodingFailure(decodeSearch, c.json).find(c.problem), std::string::npos)
            << decodingFailure(decodeSearch, c.json);
    }

    // Paths in release messages start at the top-level member, with no "results" prefix.
    const struct
    {
        const char *json;
        const char *problem;
    } releases[] = {
        { R"({"id": 1})", "\"title\" is missing" },
        { R"({"id": 1, "title": null})", "\"title\" is null" },
        { R"({"id": 1, "title": "T", "artists": [{"anv": "x"}]})",
            "\"artists[0].name\" is missing" },
        { R"({"id": 1, "title": "T", "labels": [{"name": "L", "catno": 5}]})",
            "\"labels[0].catno\" is a number" },
        { R"({"id": 1, "title": "T", "formats": [{"name": "Vinyl", "qty": 2}]})",
            "\"formats[0].qty\" is a number" },
        { R"({"id": 1, "title": "T", "images": [{"type": "primary"}]})",
            "\"images[0].uri\" is missing" },
        { R"({"id": 1, "title": "T", "identifiers": [{"value": "1"}]})",
            "\"identifiers[0].type\" is missing" },
        { R"({"id": 1, "title": "T", "tracklist": [{"type_": true}]})",
            "\"tracklist[0].type_\" is a truth value" },
        { R"({"id": 1, "title": "T", "year": "1977"})", "\"year\" is text" },
    };
    for (const auto &c : releases) {
        SCOPED_TRACE(c.json);
        EXPECT_NE(decodingFailure(decodeDRelease, c.json).find(c.problem), std::string::npos)
            << decodingFailure(decodeDRelease, c.json);
    }
}

TEST(DiscogsJson, DecodesIdentity)
{
    EXPECT_EQ(decodeDIdentity(readFixture(u"discogs/identity.json"_s)).username,
        QStringLiteral("crate_digger"));
    // "username" is the member the identity decoder needs, and the error names it.
    EXPECT_NE(decodingFailure(decodeDIdentity, R"({"id": 1})").find("\"username\" is missing"),
        std::string::npos);
}

TEST(DiscogsConversion, SearchHitsBecomeCandidates)
{
    // The fixture is the same one DecodesSearchHitsWithMissingAndNullMembers decodes, so each
    // candidate here matches a decoded hit shown there.
    const QList<ReleaseCandidate> candidates
        = DiscogsClient::parseSearch(readFixture(u"discogs/search_barcode.json"_s));
    ASSERT_EQ(candidates.size(), 3);

    const ReleaseCandidate &full = candidates[0];
    EXPECT_EQ(full.source, MetadataSource::discogs);
    EXPECT_EQ(full.sourceID, QStringLiteral("1000001"));
    // The hit title "Northern Lights (2) - Harbour Songs" is split at " - ", and the trailing
    // "(2)" is dropped from the artist, as artistString does with "Solo (12)".
    EXPECT_EQ(full.artist, QStringLiteral("Northern Lights"));
    EXPECT_EQ(full.title, QStringLiteral("Harbour Songs"));
    // The year text "1977" becomes the number 1977.
    EXPECT_EQ(full.year, 1977);
    EXPECT_EQ(full.label, QStringLiteral("Harbour Records"));
    EXPECT_EQ(full.catalogNumber, QStringLiteral("HR 101"));
    // The format list {"Vinyl", "LP", "Album"} is joined with ", ".
    EXPECT_EQ(full.format, QStringLiteral("Vinyl, LP, Album"));
    EXPECT_EQ(full.country, QStringLiteral("UK"));
    // The invalid code is passed over for the valid one written with spaces.
    EXPECT_EQ(full.barcode, QStringLiteral("5012345678900"));
    EXPECT_EQ(full.thumbnailURL, QUrl(u"https://i.discogs.com/thumb/1000001.jpg"_s));
    EXPECT_EQ(full.coverURL, QUrl(u"https://i.discogs.com/cover/1000001.jpg"_s));
    EXPECT_EQ(full.webURL, QUrl(u"https://www.discogs.com/release/1000001"_s));
    // owners is taken from "community.have", 40 in the fixture.
    EXPECT_EQ(full.owners, 40);

    const ReleaseCandidate &sparse = candidates[1];
    EXPECT_EQ(sparse.artist, QStringLiteral("Northern Lights"));
    EXPECT_FALSE(sparse.year);
    EXPECT_EQ(sparse.label, QString());
    EXPECT_EQ(sparse.barcode, QString()); // only codes of fewer than 8 digits
    EXPECT_FALSE(sparse.thumbnailURL); // empty text
    EXPECT_FALSE(sparse.coverURL); // plain HTTP
    EXPECT_FALSE(sparse.owners); // "community" without "have"

    const ReleaseCandidate &nulls = candidates[2];
    EXPECT_EQ(nulls.title, QString());
    EXPECT_EQ(nulls.artist, QString());
    EXPECT_EQ(nulls.format, QString());
    // No valid code: the first with at least 8 digits.
    EXPECT_EQ(nulls.barcode, QStringLiteral("12345678"));
    EXPECT_FALSE(nulls.owners);
}

TEST(DiscogsConversion, SplitsTheHitTitleAtTheFirstSpacedHyphen)
{
    const QList<ReleaseCandidate> c
        = DiscogsClient::parseSearch(readFixture(u"discogs/search_text.json"_s));
    // The text-search fixture has five hits, whose ids 201 to 205 the sort test relies on.
    ASSERT_EQ(c.size(), 5);
    EXPECT_EQ(c[0].artist, QStringLiteral("Alpha"));
    EXPECT_EQ(c[0].title, QStringLiteral("Beta"));
    // Only the first " - " splits: "A - B - C" gives artist "A" and title "B - C".
    EXPECT_EQ(c[1].artist, QStringLiteral("A"));
    EXPECT_EQ(c[1].title, QStringLiteral("B - C"));
    // A title with no spaced hyphen is all title, and the artist stays empty.
    EXPECT_EQ(c[2].artist, QString());
    EXPECT_EQ(c[2].title, QStringLiteral("Untitled Compilation"));
    EXPECT_EQ(c[3].artist, QString());
    EXPECT_EQ(c[3].title, QString());

    // Years: "1980" and "1801" count; "1800", "197" and "19xx" do not.
    EXPECT_EQ(c[0].year, 1980);
    EXPECT_FALSE(c[1].year);
    EXPECT_FALSE(c[2].year);
    EXPECT_FALSE(c[3].year);
    EXPECT_EQ(c[4].year, 1801);
}

TEST(DiscogsConversion, MostOwnedFirstIsStable)
{
    // Owners 5, absent, 7, 0, 5 give 7, 5 (first), 5 (second), absent, 0.
    const QList<ReleaseCandidate> sorted = DiscogsClient::mostOwnedFirst(
        DiscogsClient::parseSearch(readFixture(u"discogs/search_text.json"_s)));
    QStringList ids;
    for (const ReleaseCandidate &c : sorted)
        ids.append(c.sourceID);
    // Read in fixture order, ids 201 to 205 have owners 5, absent, 7, 0, 5. So 203 (7) comes
    // first, then 201 and 205 (both 5) in their original order, then 202 (absent) and 204 (0).
    EXPECT_EQ(ids, QStringList({ u"203"_s, u"201"_s, u"205"_s, u"202"_s, u"204"_s }));
}

TEST(DiscogsConversion, ReleaseBecomesDraft)
{
    const RecordDraft draft = DiscogsClient::parseRelease(readFixture(u"discogs/release_full.json"_s));
    EXPECT_EQ(draft.title, QStringLiteral("Harbour Songs"));
    // The first artist has no join and gets ", ". The second is shown by its anv "B." rather than
    // its name, and is followed by its own join "Feat.".
    EXPECT_EQ(draft.artist, QStringLiteral("Alpha, B. Feat. Gamma"));
    EXPECT_EQ(draft.year, 1969); // "year" 0 falls back to "released"
    EXPECT_EQ(draft.country, QStringLiteral("UK"));
    // Genres keep their order and their duplicates; "Rock" appears twice.
    EXPECT_EQ(draft.genres, QStringList({ u"Rock"_s, u"Folk, World, & Country"_s, u"Rock"_s }));
    EXPECT_EQ(draft.styles, QStringList({ u"Folk Rock"_s }));
    EXPECT_EQ(draft.label, QStringLiteral("Harbour Records"));
    EXPECT_EQ(draft.catalogNumber, QStringLiteral("HR 101"));
    // Quantity "2" prefixes its format as "2×". Descriptions follow the name with ", ", and
    // separate formats are joined with " + ".
    EXPECT_EQ(draft.format, QStringLiteral("2\u00D7Vinyl, LP, Album + CD"));
    // The identifier "5 012345 678900" becomes the barcode with its spaces removed.
    EXPECT_EQ(draft.barcode, QStringLiteral("5012345678900"));
    // Of the five tracklist rows, the heading and two others are left out.
    ASSERT_EQ(draft.tracks.size(), 2); // no heading, no index row, no "Track"
    EXPECT_EQ(draft.tracks[0].position, QStringLiteral("A1"));
    EXPECT_EQ(draft.tracks[0].title, QStringLiteral("Lighthouse"));
    EXPECT_EQ(draft.tracks[0].duration, QStringLiteral("3:45"));
    EXPECT_EQ(draft.tracks[1].position, QStringLiteral("A2"));
    EXPECT_EQ(draft.tracks[1].duration, QString());
    // The image whose type is "primary" is chosen as the cover.
    EXPECT_EQ(draft.coverURL, QUrl(u"https://i.discogs.com/images/front.jpg"_s));
    EXPECT_EQ(draft.discogsReleaseID, 1000001);
    EXPECT_EQ(draft.sourceURL,
        QStringLiteral("https://www.discogs.com/release/1000001-Alpha-Harbour-Songs"));
    EXPECT_FALSE(draft.musicBrainzID);
    EXPECT_FALSE(draft.coverImageData);
    EXPECT_FALSE(draft.coverChanged);
}

TEST(DiscogsConversion, BareReleaseGetsEmptyValuesAndItsOwnWebPage)
{
    const RecordDraft draft
        = DiscogsClient::parseRelease(readFixture(u"discogs/release_minimal.json"_s));
    EXPECT_EQ(draft.title, QStringLiteral("Bare Release"));
    EXPECT_EQ(draft.artist, QString());
    EXPECT_FALSE(draft.year);
    // An empty format list gives empty text, not a default.
    EXPECT_EQ(draft.format, QString()); // not the empty draft's "Vinyl, LP"
    EXPECT_EQ(draft.label, QString());
    EXPECT_EQ(draft.barcode, QString());
    EXPECT_TRUE(draft.tracks.isEmpty());
    EXPECT_FALSE(draft.coverURL);
    // With no "uri", the page address is built from the id, 42.
    EXPECT_EQ(draft.sourceURL, QStringLiteral("https://www.discogs.com/release/42"));
}

TEST(DiscogsConversion, ReleaseYearAndCoverRules)
{
    const struct
    {
        const char *json;
        std::optional<int> year;
        const char *cover;
    } cases[] = {
        { R"({"id": 1, "title": "T", "year": 1977, "released": "1969"})", 1977, "" },
        { R"({"id": 1, "title": "T", "year": 0, "released": "1800-01-01"})", std::nullopt, "" },
        { R"({"id": 1, "title": "T", "images": [{"type": "secondary", "uri": "https://x.example/1.jpg"},
            {"type": "secondary", "uri": "https://x.example/2.jpg"}]})",
            std::nullopt, "https://x.example/1.jpg" },
        // The chosen image is plain HTTP: no cover, even though another one is HTTPS.
        { R"({"id": 1, "title": "T", "images": [{"type": "secondary", "uri": "https://x.example/1.jpg"},
            {"type": "primary", "uri": "http://x.example/2.jpg"}]})",
            std::nullopt, "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        const RecordDraft draft = DiscogsClient::parseRelease(c.json);
        EXPECT_EQ(draft.year, c.year);
        // An absent cover compares as an empty QUrl, which is what "" gives.
        EXPECT_EQ(draft.coverURL.value_or(QUrl()), QUrl(QString::fromUtf8(c.cover)));
    }
}

TEST(DiscogsConversion, ArtistString)
{
    // Each DArtist here is given as name, anv and join.
    const struct
    {
        QList<DArtist> artists;
        const char *expected;
    } cases[] = {
        { {}, "" },
        { { { u"Solo (12)"_s, {}, u"&"_s } }, "Solo" },
        { { { u"Alpha"_s, {}, {} }, { u"Beta"_s, {}, {} } }, "Alpha, Beta" },
        { { { u"Alpha"_s, u"  "_s, u" , "_s }, { u"Beta"_s, u"\tBee "_s, u"x"_s } }, "Alpha, Bee" },
        { { { u"Alpha"_s, {}, u"&"_s }, { u"Beta"_s, {}, {} } }, "Alpha & Beta" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(DiscogsClient::artistString(c.artists), QString::fromUtf8(c.expected));
    }
}

TEST(DiscogsConversion, FormatString)
{
    // Each DFormat here is given as name, qty and descriptions.
    const struct
    {
        QList<DFormat> formats;
        const char *expected;
    } cases[] = {
        { {}, "" },
        { { { u"Vinyl"_s, u"1"_s, {} } }, "Vinyl" },
        { { { u"Vinyl"_s, {}, QStringList { u"LP"_s } } }, "Vinyl, LP" },
        { { { u"Vinyl"_s, u""_s, {} } }, "Vinyl" },
        { { { u"Vinyl"_s, u"x2"_s, {} } }, "Vinyl" },
        { { { u"Vinyl"_s, u"3"_s, QStringList { u"7\""_s, u"45 RPM"_s } }, { u"Cassette"_s, u"1"_s, {} } },
            "3\u00D7Vinyl, 7\", 45 RPM + Cassette" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(DiscogsClient::formatString(c.formats), QString::fromUtf8(c.expected));
    }
}

TEST(DiscogsConversion, ThePageAddressIsKeptAsDiscogsWroteIt)
{
    const struct
    {
        const char *uri;
        const char *stored;
    } cases[] = {
        // Percent-encoding stays: the text is an address, not a name to show.
        { "https://www.discogs.com/release/5984091-Busoni-Garrick-Ohlsson-Dohn%C3%A1nyiCleveland-"
          "Orchestra-Piano-Concerto",
            "https://www.discogs.com/release/5984091-Busoni-Garrick-Ohlsson-Dohn%C3%A1nyiCleveland-"
            "Orchestra-Piano-Concerto" },
        { "https://www.discogs.com/release/1-Stockholm?a=b%20c#x", "https://www.discogs.com/release/1-Stockholm?a=b%20c#x" },
        { " https://www.discogs.com/release/7 ", "https://www.discogs.com/release/7" },
        { "http://www.discogs.com/release/7", "https://www.discogs.com/release/3" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.uri);
        // The address is pasted into the JSON text unescaped; none of these contains a quote or
        // backslash.
        const QByteArray json
            = QByteArray(R"({"id": 3, "title": "T", "uri": ")") + c.uri + R"("})";
        EXPECT_EQ(DiscogsClient::parseRelease(json).sourceURL, QString::fromUtf8(c.stored));
    }
}

TEST(DiscogsConversion, IdsBelowOneNameNoRelease)
{
    // Hits with id 0 or below are dropped, so only id 7 remains.
    const QList<ReleaseCandidate> found = DiscogsClient::parseSearch(R"({"results": [
        {"id": -5, "title": "A - Minus"}, {"id": 0, "title": "A - Zero"},
        {"id": -9223372036854775808, "title": "A - Least"}, {"id": 7, "title": "A - Seven"}]})");
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().sourceID, u"7"_s);

    const RecordDraft minus = DiscogsClient::parseRelease(R"({"id": -5, "title": "T"})");
    EXPECT_FALSE(minus.discogsReleaseID);
    // With no usable id and no "uri", there is no page address.
    EXPECT_FALSE(minus.sourceURL);
    const RecordDraft withPage = DiscogsClient::parseRelease(
        R"({"id": 0, "title": "T", "uri": "https://www.discogs.com/release/9"})");
    EXPECT_FALSE(withPage.discogsReleaseID);
    // A valid "uri" still gives the page address when the id is 0.
    EXPECT_EQ(withPage.sourceURL, u"https://www.discogs.com/release/9"_s);
}

TEST(DiscogsConversion, AHugeReleaseKeepsBoundedTracksListsAndTexts)
{
    // 2.3 million tracklist rows, a thousand genres and artists, a title of 100,000 letters.
    const QByteArray longText(100'000, 'x');
    // Genres are 1000 texts of 5000 letters each, so each one must be cut as well as the list.
    QByteArray json = R"({"id": 5, "title": ")" + longText + R"(", "genres": [)";
    for (int i = 0; i < 1000; ++i)
        json += (i ? ",\"" : "\"") + longText.left(5000) + '"';
    json += R"(], "artists": [)";
    for (int i = 0; i < 1000; ++i)
        json += (i ? "," : "") + QByteArray(R"({"name": ")") + longText.left(5000) + R"(", "join": "&"})";
    json += R"(], "formats": [)";
    // Each format has 21 "LP" descriptions, which makes the joined format text overflow its bound.
    for (int i = 0; i < 1000; ++i)
        json += (i ? "," : "") + QByteArray(R"({"name": "Vinyl", "descriptions": [)")
            + QByteArray(R"("LP",)").repeated(20) + R"("LP"]})";
    json += R"(], "tracklist": [)";
    // Each row is 14 bytes, so 2.3 million rows make about 32 MB of tracklist.
    const QByteArray row = R"({"title":"t"},)";
    json += row.repeated(2'300'000);
    // This removes the comma after the last row so the list is valid JSON.
    json.chop(1);
    json += "]}";

    const RecordDraft draft = DiscogsClient::parseRelease(json);
    EXPECT_EQ(draft.tracks.size(), json::kMaxTracks);
    // 4096 is the per-text bound of the reader; see ACutAddressIsNoAddress.
    EXPECT_EQ(draft.title.size(), 4096);
    EXPECT_EQ(draft.genres.size(), json::kMaxNames);
    EXPECT_EQ(draft.genres.first().size(), 4096);
    EXPECT_EQ(draft.artist.size(), json::kMaxJoinedText);
    EXPECT_EQ(draft.format.size(), json::kMaxJoinedText);
    // Every text of the record, a list as the file joins it, fits a cell of a collection file.
    EXPECT_LT(draft.genres.join(u"; "_s).size(), CollectionCSV::kMaxValueLength);
}

namespace {

// Serializes the object as compact JSON, the same bytes an answer would arrive as.
QByteArray answer(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// What an answer holds enters the library only as a release year and as text without control
// characters, whichever field it arrives in.
TEST(DiscogsConversion, KeepsOnlyReleaseYearsAndTextWithoutControlCharacters)
{
    // Each case gives a text with control characters and the single-line text it must become. The
    // same text is put in every field, so any field that skipped the cleaning would differ.
    for (const auto &c : test::controlTextCases()) {
        SCOPED_TRACE(c.given.toStdString());
        const QJsonArray one { c.given };
        // A one-element array of the given text serves for genres, styles, labels and formats
        // alike.
        const RecordDraft draft = DiscogsClient::parseRelease(answer({
            { u"id"_s, 1 },
            { u"title"_s, c.given },
            { u"artists"_s, QJsonArray { QJsonObject { { u"name"_s, c.given } } } },
            { u"labels"_s,
                QJsonArray { QJsonObject { { u"name"_s, c.given }, { u"catno"_s, c.given } } } },
            { u"formats"_s, QJsonArray { QJsonObject { { u"name"_s, c.given } } } },
            { u"country"_s, c.given },
            { u"genres"_s, one },
            { u"styles"_s, one },
            { u"tracklist"_s,
                QJsonArray { QJsonObject { { u"position"_s, c.given }, { u"title"_s, c.given },
                    { u"duration"_s, c.given } } } },
        }));
        for (const QString &text : { draft.title, draft.artist, draft.label, draft.catalogNumber,
                 draft.format, draft.country })
            EXPECT_EQ(text, c.oneLine);
        EXPECT_EQ(draft.genres, QStringList { c.oneLine });
        EXPECT_EQ(draft.styles, QStringList { c.oneLine });
        ASSERT_EQ(draft.tracks.size(), 1);
        EXPECT_EQ(draft.tracks[0].position, c.oneLine);
        EXPECT_EQ(draft.tracks[0].title, c.oneLine);
        EXPECT_EQ(draft.tracks[0].duration, c.oneLine);

        // The hit title is the text twice around " - ", so both the artist and the title after the
        // split must come out clean.
        const QList<ReleaseCandidate> hits = DiscogsClient::parseSearch(answer({ { u"results"_s,
            QJsonArray { QJsonObject { { u"id"_s, 1 }, { u"title"_s, c.given + u" - "_s + c.given },
                { u"label"_s, one }, { u"catno"_s, c.given }, { u"format"_s, one },
                { u"country"_s, c.given } } } } }));
        ASSERT_EQ(hits.size(), 1);
        for (const QString &text : { hits[0].title, hits[0].artist, hits[0].label,
                 hits[0].catalogNumber, hits[0].format, hits[0].country })
            EXPECT_EQ(text, c.oneLine);
    }

    // A "year" number either is a release year or gives none.
    for (const auto &c : test::yearNumberCases()) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(DiscogsClient::parseRelease(
                      answer({ { u"id"_s, 1 }, { u"title"_s, u"T"_s }, { u"year"_s, c.number } }))
                      .year,
            c.year);
        // A year that is no release year is no year, so the release date stands in for it.
        EXPECT_EQ(DiscogsClient::parseRelease(answer({ { u"id"_s, 1 }, { u"title"_s, u"T"_s },
                                                  { u"year"_s, c.number },
                                                  { u"released"_s, u"1969-03-00"_s } }))
                      .year,
            c.year.value_or(1969));
    }
    // The same year text is tried as a release's "released" and as a hit's "year". Both must
    // agree, and draftFromCandidate must carry the year over unchanged.
    for (const auto &c : test::yearTextCases()) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(DiscogsClient::parseRelease(
                      answer({ { u"id"_s, 1 }, { u"title"_s, u"T"_s }, { u"released"_s, text } }))
                      .year,
            c.year);
        const QList<ReleaseCandidate> hits = DiscogsClient::parseSearch(answer({ { u"results"_s,
            QJsonArray { QJsonObject { { u"id"_s, 1 }, { u"year"_s, text } } } } }));
        ASSERT_EQ(hits.size(), 1);
        EXPECT_EQ(hits[0].year, c.year);
        EXPECT_EQ(draftFromCandidate(hits[0]).year, c.year);
    }
}

// The reader keeps 4,096 characters of a text: a longer title keeps its start, but an address
// cut there would name another page or picture, so it is none.
TEST(DiscogsConversion, ACutAddressIsNoAddress)
{
    const QString longPage = u"https://www.discogs.com/release/7-"_s + QString(5'012, u'p');
    // 22 + 5020 + 4 gives 5046 characters, beyond the 4096 kept, so the picture address is
    // dropped.
    const QString longPicture = u"https://i.discogs.com/"_s + QString(5'020, u'c') + u".jpg"_s;
    const QString longTitle(5'000, u't');
    const RecordDraft draft = DiscogsClient::parseRelease(answer({
        { u"id"_s, 7 },
        { u"title"_s, longTitle },
        { u"uri"_s, longPage },
        { u"images"_s,
            QJsonArray { QJsonObject { { u"type"_s, u"primary"_s }, { u"uri"_s, longPicture } } } },
    }));
    // The cut "uri" is refused, and the page falls back to the one built from id 7.
    EXPECT_EQ(draft.sourceURL, u"https://www.discogs.com/release/7"_s);
    EXPECT_FALSE(draft.coverURL);
    EXPECT_EQ(draft.title, longTitle.left(4096));

    // An address of the reader's length is whole, and kept.
    const QString fullPage = u"https://www.discogs.com/release/7-"_s + QString(4096 - 34, u'p');
    ASSERT_EQ(fullPage.size(), 4096);
    EXPECT_EQ(DiscogsClient::parseRelease(answer({ { u"id"_s, 7 }, { u"title"_s, u"T"_s },
                                              { u"uri"_s, fullPage } }))
                  .sourceURL,
        fullPage);

    // The hit title is "A - " plus 5000 letters, 5004 in all. It is cut to 4096 before the split,
    // which leaves 4092 letters of title.
    const QByteArray search = R"({"results": [{"id": 7, "title": "A - )" + longTitle.toUtf8()
        + R"(", "thumb": ")" + longPicture.toUtf8() + R"(", "cover_image": ")"
        + longPicture.toUtf8() + R"("}]})";
    const QList<ReleaseCandidate> candidates = DiscogsClient::parseSearch(search);
    ASSERT_EQ(candidates.size(), 1);
    EXPECT_FALSE(candidates[0].thumbnailURL);
    EXPECT_FALSE(candidates[0].coverURL);
    EXPECT_EQ(candidates[0].title, longTitle.left(4096 - 4));
}

#include "services/musicbrainz_client.h"

#include "services/lookup_error.h"
#include "services/release_query.h"
#include "support/scripted_transport.h"
#include "test_support.h"

#include <QString>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace vorla;
using namespace std::chrono_literals;
using vorla::test::readFixture;
using vorla::test::ScriptedTransport;
using vorla::test::VirtualLimiterTime;

TEST(MusicBrainzClient, IsValidID)
{
    // Valid means hyphenated groups of 8, 4, 4, 4 and 12 hex digits in either case. A leading
    // space, braces, missing or moved hyphens, a non-hex letter and the empty text are refused.
    const struct { const char *text; bool valid; } cases[] = {
        {"0b3a6f4e-4c7b-4bd0-9f6a-1c2d3e4f5a6b", true},
        {"0B3A6F4E-4C7B-4BD0-9F6A-1C2D3E4F5A6B", true},
        {" 0b3a6f4e-4c7b-4bd0-9f6a-1c2d3e4f5a6b", false},
        {"{0b3a6f4e-4c7b-4bd0-9f6a-1c2d3e4f5a6b}", false},
        {"0b3a6f4e4c7b4bd09f6a1c2d3e4f5a6b", false},
        {"0b3a6f4e-4c7b-4bd0-9f6a-1c2d3e4f5a6g", false},
        {"0b3a6f4e-4c7b-4bd0-9f6a1-c2d3e4f5a6b", false},
        {"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MusicBrainzClient::isValidID(QString::fromUtf8(c.text)), c.valid);
    }
}

TEST(MusicBrainzClient, KeywordsBlankOutQuerySyntax)
{
    const struct
    {
        const char *text;
        const char *expected;
    } cases[] = {
        { "Songs (Live) - Part: One!", "Songs Live Part One" },
        { "***", "" },
        { "  a   b  ", "a b" },
        { "a\tb", "a\tb" },
        { "AND OR NOT", "AND OR NOT" },
        { "+-&|!(){}[]^\"~*?:\\/", "" },
        { "AC/DC", "AC DC" },
        { "Bj\u00F6rk \u65E5\u672C", "Bj\u00F6rk \u65E5\u672C" },
        // A hyphen carrying a combining mark is not the syntax character.
        { "a -\u0301 b", "a -\u0301 b" },
        { "", "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(
            MusicBrainzClient::keywords(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected));
    }
}

TEST(MusicBrainzClient, PhraseQuotesAndEscapes)
{
    EXPECT_EQ(MusicBrainzClient::phrase(u"catno"_s, u"HR-101"_s), QStringLiteral("catno:\"HR-101\""));
    // A backslash and a double quote: two backslashes, then a backslash and the quote.
    EXPECT_EQ(
        MusicBrainzClient::phrase(u"release"_s, u"a\\\"b"_s), QStringLiteral("release:\"a\\\\\\\"b\""));
    // An empty value still gives a quoted phrase.
    EXPECT_EQ(MusicBrainzClient::phrase(u"artist"_s, u""_s), QStringLiteral("artist:\"\""));
}

namespace {

// The client needs an https root; an http root makes release throw.
const QString kRoot = QStringLiteral("https://musicbrainz.test/ws/2");
const QByteArray kNoReleases = R"({"releases": []})";
const QString kID = QStringLiteral("0f3b7c2a-5d1e-4c8b-9a6f-1e2d3c4b5a69");

class MusicBrainzClientTest : public testing::Test
{
protected:
    // Every request, whatever its URL, gets the same status and body.
    void answerAll(const QByteArray &body, int status = 200)
    {
        transport.setHandler([body, status](const HttpRequest &) {
            return std::optional(ScriptedTransport::Answer(status, body));
        });
    }
    // The "query" texts sent, in order.
    QStringList queriesSent() const
    {
        QStringList queries;
        for (const HttpRequest &request : transport.requests())
            queries.append(QUrlQuery(request.url).queryItemValue(u"query"_s, QUrl::FullyDecoded));
        return queries;
    }

    ScriptedTransport transport;
    VirtualLimiterTime time;
    MusicBrainzClient client{kRoot};
};

} // namespace

TEST_F(MusicBrainzClientTest, BarcodeSearchTriesTheVariantsInTurn)
{
    // Every URL answers with no releases, except the one exact URL below.
    answerAll(kNoReleases);
    transport.answer(kRoot + u"/release?query=barcode:0074643521109&fmt=json&limit=25"_s, 200,
                     readFixture(u"musicbrainz/search.json"_s));
    // The barcode is tried as given, then with a leading zero. The 13-digit form hits with two
    // releases, so the search stops there.
    EXPECT_EQ(client.searchBarcode(u"074643521109"_s, {}).size(), 2);
    EXPECT_EQ(queriesSent(), QStringList({u"barcode:074643521109"_s, u"barcode:0074643521109"_s}));
    for (const HttpRequest &request : transport.requests()) {
        EXPECT_EQ(request.url.path(), QStringLiteral("/ws/2/release"));
        // Only the request routine's own user agent: no extra headers.
        ASSERT_EQ(request.headers.size(), 1);
        EXPECT_EQ(request.headers.first().first, QByteArray("User-Agent"));
    }
    // One shared 1.1 s limiter spaces every request.
    EXPECT_EQ(time.musicBrainzSleeps(), QList<std::chrono::nanoseconds>({1100ms}));

    transport.clear();
    // A barcode that is not digits sends nothing and returns no releases.
    EXPECT_TRUE(client.searchBarcode(u"none"_s, {}).isEmpty());
    EXPECT_TRUE(transport.requests().isEmpty());
}

TEST_F(MusicBrainzClientTest, TypedQueriesBecomeQueryTexts)
{
    const struct
    {
        const char *name;
        ReleaseQuery query;
        QStringList expected;
    } cases[] = {
        {"catalog number with a hyphen and an artist",
         ReleaseQuery{u"Alpha"_s, u""_s, u""_s, u"HR-101"_s, u""_s},
         {uR"(catno:"HR-101" AND artist:"Alpha")"_s, u"Alpha HR 101"_s}},
        {"title alone", ReleaseQuery{u""_s, u"Beta"_s, u""_s, u""_s, u""_s}, {uR"(release:"Beta")"_s, u"Beta"_s}},
        {"every field; the label is not searched",
         ReleaseQuery{u"Alpha"_s, u"Beta"_s, u"Label"_s, u"X1"_s, u"more"_s},
         {uR"(catno:"X1" AND artist:"Alpha")"_s, uR"(release:"Beta" AND artist:"Alpha")"_s,
          u"Alpha Beta Label X1 more"_s}},
        {"free text of syntax only", ReleaseQuery{u""_s, u""_s, u""_s, u""_s, u"(*)"_s}, {}},
        {"nothing", ReleaseQuery{}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        transport.clear();
        answerAll(kNoReleases);
        // With no releases anywhere, every text is sent in turn.
        EXPECT_TRUE(client.search(c.query, {}).isEmpty());
        EXPECT_EQ(queriesSent(), c.expected);
    }
}

TEST_F(MusicBrainzClientTest, QueryItemsAreSentInOrderAndEncoded)
{
    answerAll(readFixture(u"musicbrainz/search.json"_s));
    // A title holding +, /, a space and double quotes.
    const QList<ReleaseCandidate> found = client.search(ReleaseQuery{u""_s, u"A+B/C \"D\""_s, u""_s, u""_s, u""_s}, {});
    EXPECT_EQ(found.size(), 2); // the first text found hits: no more requests
    ASSERT_EQ(transport.requests().size(), 1);
    // Quotes are %22, + is %2B, spaces are %20 and backslashes %5C, while / stays. The items go in
    // the order query, fmt, limit.
    EXPECT_EQ(transport.requestedURLs().first(),
              kRoot + u"/release?query=release:%22A%2BB/C%20%5C%22D%5C%22%22&fmt=json&limit=25"_s);
}

TEST_F(MusicBrainzClientTest, APlusInsideAPhraseIsNotASpace)
{
    // The service reads a bare "+" as a space: the title "+" would be searched as release:" ".
    answerAll(kNoReleases);
    client.search(ReleaseQuery { u"Ed Sheeran"_s, u"+"_s, u""_s, u""_s, u""_s }, {});
    ASSERT_FALSE(transport.requests().isEmpty());
    const QUrl url = transport.requests().first().url;
    // The + inside the phrase is sent as %2B.
    EXPECT_EQ(url.query(QUrl::FullyEncoded),
        u"query=release:%22%2B%22%20AND%20artist:%22Ed%20Sheeran%22&fmt=json&limit=25"_s);
    EXPECT_EQ(queriesSent().first(), uR"(release:"+" AND artist:"Ed Sheeran")"_s);
}

TEST_F(MusicBrainzClientTest, ErrorsEndTheSearch)
{
    // Every request is refused with 401.
    answerAll({}, 401);
    EXPECT_THROW(
        {
            try {
                client.search(ReleaseQuery{u""_s, u"T"_s, u""_s, u""_s, u"t"_s}, {});
            } catch (const LookupError &error) {
                // MusicBrainz takes no token: its refusal does not send the collector to one.
                EXPECT_EQ(error, LookupError::refused(u"MusicBrainz"_s, 401));
                EXPECT_STREQ(error.what(), "MusicBrainz refused the request (HTTP 401).");
                // Rethrown so that EXPECT_THROW sees the LookupError after the checks inside.
                throw;
            }
        },
        LookupError);
    // The first refusal ends the search; the keyword text is never sent.
    EXPECT_EQ(transport.requests().size(), 1);

    transport.clear();
    // An answer without a "releases" list is a DecodingError, not an empty result.
    answerAll(R"({"count": 0})");
    EXPECT_THROW(client.searchBarcode(u"12345678"_s, {}), DecodingError);
}

TEST_F(MusicBrainzClientTest, ReleaseAsksWithTheIncludesAndRefusesBadIdsAtOnce)
{
    transport.answer(kRoot + u"/release/"_s + kID
                         + u"?inc=recordings+labels+artist-credits+genres+release-groups&fmt=json"_s,
                     200, readFixture(u"musicbrainz/release_full.json"_s));
    // The answer's id, the same as the one asked, is kept.
    EXPECT_EQ(client.release(kID, {}).musicBrainzID, kID);
    ASSERT_EQ(transport.requests().size(), 1);

    // Neither a request nor a wait for the limiter, though a slot was just taken.
    for (const char *id : {"", "not-an-id", " 0f3b7c2a-5d1e-4c8b-9a6f-1e2d3c4b5a69"}) {
        SCOPED_TRACE(id);
        try {
            client.release(QString::fromUtf8(id), {});
            ADD_FAILURE() << "no error";
        } catch (const LookupError &error) {
            EXPECT_EQ(error.kind(), LookupError::Kind::notFound);
        }
    }
    EXPECT_EQ(transport.requests().size(), 1);
    // Neither the valid release fetch nor the refused ids waited on the limiter.
    EXPECT_TRUE(time.musicBrainzSleeps().isEmpty());

    EXPECT_THROW(MusicBrainzClient{u"http://musicbrainz.test/ws/2"_s}.release(kID, {}), LookupError);
}

// The answer's id becomes the record's id and the addresses made from it: it must be a release
// id, and one about another release is kept under the id asked for.
TEST_F(MusicBrainzClientTest, AReleaseAnswerKeepsOnlyAReleaseIdAndTheOneAskedFor)
{
    const QString other = u"11111111-2222-4333-8444-555555555555"_s;
    const struct
    {
        const char *name;
        QString asked;
        QString answered;
        // Ids are refused if malformed, including braces. Otherwise the asked id is kept, in lower
        // case, even when the answer names another release.
        std::optional<QString> kept; // none: the answer is refused
    } cases[] = {
        { "the same id", kID, kID, kID },
        { "the same id in capitals", kID.toUpper(), kID, kID },
        { "another release", kID, other, kID },
        { "no id at all", kID, u"x?y#z/../../@evil.example"_s, std::nullopt },
        { "an id in braces", kID, u"{"_s + kID + u"}"_s, std::nullopt },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The answered text is pasted into the JSON unescaped; none of these rows contains a
        // quote.
        answerAll(R"({"id": ")" + c.answered.toUtf8() + R"(", "title": "T"})");
        if (!c.kept) {
            EXPECT_THROW(client.release(c.asked, {}), DecodingError);
            continue;
        }
        const RecordDraft draft = client.release(c.asked, {});
        EXPECT_EQ(draft.musicBrainzID, *c.kept);
        // The page address and the cover address are both built from the kept id.
        EXPECT_EQ(draft.sourceURL, u"https://musicbrainz.org/release/"_s + *c.kept);
        EXPECT_EQ(draft.coverURL,
            QUrl(u"https://coverartarchive.org/release/"_s + *c.kept + u"/front-500"_s));
    }
}

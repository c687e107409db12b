/*
 * Tests the lookup command by calling DebugHooks::printLookup with a MetadataService whose HTTP
 * requests are answered by a ScriptedTransport, then comparing the printed lines. Each test either
 * registers answers for exact URLs or installs a handler that picks an answer by request path, and
 * can read back the requests the transport recorded. The printout runs from a sources line and a
 * result count, through one line per candidate, to the details of the first candidate and its
 * tracks. Failures print an Error line instead. The last test runs the built program as a process
 * with VORLA_LOOKUP set.
 */
#include "app/commands/lookup_command.h"

#include "app/commands/debug_hooks.h"
#include "services/metadata_service.h"
#include "support/scripted_transport.h"
#include "test_support.h"
#include "app/vorla_process.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace vorla;
using vorla::test::readFixture;
using vorla::test::ScriptedTransport;
using vorla::test::VirtualLimiterTime;
using Answer = ScriptedTransport::Answer;

namespace {

// Base of the exact URLs registered with transport.answer; tests that install a handler match on
// the path alone, so the host plays no part there.
const QString kDiscogs = QStringLiteral("https://api.discogs.com");

// Each test gets its own transport and VirtualLimiterTime, so answers and recorded requests never
// carry over from one test to the next.
class LookupCommandTest : public testing::Test
{
protected:
    QStringList run(const MetadataService &service, const QString &text)
    {
        QString output;
        QTextStream out(&output);
        DebugHooks::printLookup(service, text, out);
        // QTextStream buffers its writes; without the flush the string could still be empty here.
        out.flush();
        // Drops one final newline so the split below yields no empty last element: "a\nb\n"
        // becomes {"a", "b"}.
        if (output.endsWith(u'\n'))
            output.chop(1);
        // Splitting an empty string would give one empty line, so no output maps to an empty list.
        return output.isEmpty() ? QStringList() : output.split(u'\n');
    }

    ScriptedTransport transport;
    VirtualLimiterTime time;
};

// A search answer of n vinyl hits with ids 1 to n.
QByteArray hits(int n)
{
    // Built by concatenation: hit i gets id i, the title "Artist - Title i" and the catalogue
    // number "Ci", and every other field is the same for all hits, so hits(2) yields two objects
    // that differ only there.
    QByteArray json = R"({"results": [)";
    for (int i = 1; i <= n; ++i) {
        // The comma goes only before the second and later objects, which keeps the array valid
        // JSON; hits(0) gives an empty results array.
        json += QByteArray(i > 1 ? "," : "") + R"({"id": )" + QByteArray::number(i)
            + R"(, "title": "Artist - Title )" + QByteArray::number(i)
            + R"(", "year": "1980", "format": ["Vinyl"], "label": ["L"], "catno": "C)"
            + QByteArray::number(i) + R"(", "country": "DE"})";
    }
    return json + "]}";
}

} // namespace

// Registers exact answers for the barcode search (25 per page, releases only), the full release
// 1000001 and its cover image. Each candidate gets one line in which missing fields stay blank and
// a missing year shows as "(?)"; the third candidate has every field empty. A blank line separates
// the list from the details of the first candidate, whose cover line reports the fixture's byte
// count and whose tracks follow one per line.
TEST_F(LookupCommandTest, PrintsCandidatesAndTheFirstOnesDetails)
{
    transport.answer(kDiscogs + u"/database/search?barcode=5012345678900&per_page=25&type=release"_s,
        200, readFixture(u"discogs/search_barcode.json"_s));
    transport.answer(kDiscogs + u"/releases/1000001"_s, 200, readFixture(u"discogs/release_full.json"_s));
    const QByteArray cover = readFixture(u"coverart/front-500.jpg"_s);
    transport.answer(QStringLiteral("https://i.discogs.com/images/front.jpg"), 200, cover);

    // With a token, Discogs prints as "on"; the second argument is printed as the MusicBrainz
    // flag.
    const QStringList lines
        = run(MetadataService { QStringLiteral("tok"), false }, u"5012345678900"_s);
    const QStringList expected = {
        u"Sources: Discogs=on MusicBrainz=false"_s,
        u"3 result(s)"_s,
        u"  [Discogs] Northern Lights \u2014 Harbour Songs (1977) Vinyl, LP, Album | Harbour "_s
        u"Records "_s
        u"HR 101 | UK"_s,
        u"  [Discogs] Northern Lights \u2014 Harbour Songs (?) CD, Album |   | "_s,
        u"  [Discogs]  \u2014  (?)  |   | "_s,
        u""_s,
        u"Details: Alpha, B. Feat. Gamma \u2014 Harbour Songs 1969"_s,
        u"  Label: Harbour Records HR 101  Format: 2\u00D7Vinyl, LP, Album + CD  Country: UK"_s,
        u"  Genres: Rock, Folk, World, & Country, Rock  Styles: Folk Rock"_s,
        u"  Barcode: 5012345678900  Source: "_s
        u"https://www.discogs.com/release/1000001-Alpha-Harbour-Songs"_s,
        QStringLiteral("  Cover: %1 bytes").arg(cover.size()),
        u"    A1\tLighthouse\t3:45"_s,
        u"    A2\tLow Tide\t"_s,
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(LookupCommandTest, ShowsAtMostEightCandidatesAndTheDetailsOfAnUnreachableCover)
{
    // Ten search hits, a release 1 that has no artists or tracks, and 404 for every other path,
    // which includes the release's image URL.
    transport.setHandler([](const HttpRequest &request) -> std::optional<Answer> {
        if (request.url.path() == u"/database/search")
            return Answer(200, hits(10));
        if (request.url.path() == u"/releases/1")
            return Answer(200, R"({"id": 1, "title": "Title 1", "year": 1980,
                                   "images": [{"type": "primary", "uri": "https://img.example/1"}]})");
        return Answer(404);
    });
    // Without a token the sources line says "off (no token)", yet the search is still answered.
    // The expected 16 lines are the two header lines, eight of the ten candidates, and a blank
    // line followed by five details lines that end with the cover line.
    const QStringList lines = run(MetadataService { std::nullopt, true }, u"Artist - Title"_s);
    // No track lines follow the cover line.
    ASSERT_EQ(lines.size(), 2 + 8 + 6);
    EXPECT_EQ(lines[0], QStringLiteral("Sources: Discogs=off (no token) MusicBrainz=true"));
    // The count is of all hits, ten, although only eight candidate lines follow.
    EXPECT_EQ(lines[1], QStringLiteral("10 result(s)"));
    EXPECT_EQ(
        lines[2], QStringLiteral("  [Discogs] Artist \u2014 Title 1 (1980) Vinyl | L C1 | DE"));
    EXPECT_EQ(
        lines[9], QStringLiteral("  [Discogs] Artist \u2014 Title 8 (1980) Vinyl | L C8 | DE"));
    // The release names no artists, so nothing precedes the dash; its title and year follow it.
    EXPECT_EQ(lines[11], QStringLiteral("Details:  \u2014 Title 1 1980"));
    EXPECT_EQ(lines[12], QStringLiteral("  Label:    Format:   Country: "));
    EXPECT_EQ(lines[13], QStringLiteral("  Genres:   Styles: "));
    EXPECT_EQ(lines[14], QStringLiteral("  Barcode:   Source: https://www.discogs.com/release/1"));
    // The image request gets 404, so the cover is reported as none rather than with a size.
    EXPECT_EQ(lines[15], QStringLiteral("  Cover: none"));
}

// Each case checks whether the first request carries a barcode query item. Digit-only inputs of 8,
// 12 and 13 characters are looked up as barcodes. Seven digits, an inner space, a trailing letter
// and plain text all go to text search instead.
TEST_F(LookupCommandTest, ChoosesBarcodeLookupOrTextSearch)
{
    const struct
    {
        const char *text;
        bool barcode;
    } cases[] = {
        { "12345678", true },
        { "123456789012", true },
        { "4006381333931", true },
        { "1234567", false },
        { "1234 5678", false },
        { "12345678a", false },
        { "Artist - Title", false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // Clears the previous case's recorded requests, so first() below is this case's first
        // request.
        transport.clear();
        transport.setHandler(
            [](const HttpRequest &) { return std::optional(Answer(200, R"({"results": []})")); });
        const QStringList lines = run(MetadataService { std::nullopt, false }, QString::fromUtf8(c.text));
        // value(1) gives an empty string when fewer lines were printed, so a missing count line
        // fails this check instead of indexing out of range.
        EXPECT_EQ(lines.value(1), QStringLiteral("0 result(s)"));
        ASSERT_FALSE(transport.requests().isEmpty());
        EXPECT_EQ(QUrlQuery(transport.requests().first().url).hasQueryItem(u"barcode"_s), c.barcode);
    }
}

// Blank or whitespace-only input prints the two header lines with zero results. A failing release
// fetch keeps the candidate lines and prints an Error line in place of the details. A 401 on the
// search prints only the sources line and the Error line, with no count.
TEST_F(LookupCommandTest, NothingToSearchOrAFailure)
{
    for (const QString &text : { u""_s, u"   "_s, u"\t"_s }) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(run(MetadataService { std::nullopt, true }, text),
            QStringList({ u"Sources: Discogs=off (no token) MusicBrainz=true"_s, u"0 result(s)"_s }));
    }
    // Checked after all three blank inputs, so none of them may have sent a request.
    EXPECT_TRUE(transport.requests().isEmpty());

    transport.setHandler([](const HttpRequest &request) -> std::optional<Answer> {
        if (request.url.path() == u"/database/search")
            return Answer(200, hits(1));
        return Answer(500);
    });
    // hits(1) answers the search, and 500 answers the release fetch that follows it.
    EXPECT_EQ(run(MetadataService { std::nullopt, false }, u"12345678"_s),
        QStringList({ u"Sources: Discogs=off (no token) MusicBrainz=false"_s, u"1 result(s)"_s,
            u"  [Discogs] Artist \u2014 Title 1 (1980) Vinyl | L C1 | DE"_s,
            u"Error: The metadata service returned an error (HTTP 500)."_s }));

    // Starts the 401 run with no requests left over from the run before.
    transport.clear();
    transport.setHandler([](const HttpRequest &) { return std::optional(Answer(401)); });
    EXPECT_EQ(run(MetadataService { std::nullopt, false }, u"12345678"_s),
        QStringList({ u"Sources: Discogs=off (no token) MusicBrainz=false"_s,
            u"Error: Discogs requires a personal access token for this request. Add "_s
            u"one in Settings."_s }));
}

// An answer cannot print lines of its own: whatever a field holds, it stays on its line.
TEST_F(LookupCommandTest, EveryFieldStaysOnItsLine)
{
    // A CR LF pair, a line feed and a trailing U+2028 surround two forged lines. Each break inside
    // a field prints as one space, so "T" + forged prints as "T Error: forged Cover: forged".
    const QString forged = u"\r\nError: forged\nCover: forged\u2028"_s;
    // Both the search hit and the release carry the forged text: in the title, the country, a
    // track's position and a track's title.
    transport.setHandler([&](const HttpRequest &request) -> std::optional<Answer> {
        if (request.url.path() == u"/database/search")
            return Answer(200,
                QJsonDocument(QJsonObject { { u"results"_s,
                                  QJsonArray { QJsonObject { { u"id"_s, 1 },
                                      { u"title"_s, u"A - T"_s + forged },
                                      { u"country"_s, forged } } } } })
                    .toJson());
        return Answer(200,
            QJsonDocument(QJsonObject { { u"id"_s, 1 }, { u"title"_s, u"T"_s + forged },
                              { u"tracklist"_s,
                                  QJsonArray { QJsonObject { { u"position"_s, forged },
                                      { u"title"_s, u"\tx"_s + forged } } } } })
                .toJson());
    });
    const QStringList lines = run(MetadataService { std::nullopt, false }, u"12345678"_s);
    // Sources and count, one candidate, a blank line with five details lines, and one track line:
    // ten lines in all.
    ASSERT_EQ(lines.size(), 2 + 1 + 6 + 1);
    // The line separator ends a line as a line feed does: at the end of a field it goes.
    EXPECT_EQ(lines[2], u"  [Discogs] A \u2014 T Error: forged Cover: forged (?)  |   | "_s
                        u"Error: forged Cover: forged"_s);
    EXPECT_EQ(lines[4], u"Details:  \u2014 T Error: forged Cover: forged "_s);
    // The release names no image, so the cover line says none, and the forged "Cover:" text adds
    // no line of its own.
    EXPECT_EQ(lines[8], u"  Cover: none"_s);
    // The position's leading break is gone, and the forged text in both fields is joined with
    // spaces, so the track stays on one line.
    EXPECT_EQ(lines[9], u"    Error: forged Cover: forged\tx Error: forged Cover: forged\t"_s);

    // What the output shows of a field that reaches it unchecked.
    EXPECT_EQ(DebugHooks::inLine(u"a\nb\tc\u2028d\u2029"_s), u"a\uFFFDb\uFFFDc\uFFFDd\uFFFD"_s);
}

// The real program, without a display, a keyring or the network.
TEST(LookupCommand, RunsAsAProcess)
{
    // A session bus address whose socket does not exist, so the program finds no D-Bus session.
    const QString noBus = QStringLiteral("unix:path=/nonexistent/vorla-test-bus");
    for (const QString &text : { u""_s, u"   "_s }) {
        SCOPED_TRACE(text.toStdString());
        // VORLA_LOOKUP makes the built program run the lookup on that text; blank text prints the
        // same two lines as in process and exits with 0.
        const auto run = vorla::test::runVorla(
            { { u"VORLA_LOOKUP"_s, text }, { u"DBUS_SESSION_BUS_ADDRESS"_s, noBus } });
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.lines,
            QStringList({ u"Sources: Discogs=off (no token) MusicBrainz=true"_s, u"0 result(s)"_s }));
        // Nothing may be written to standard error; whatever was written is shown if the check
        // fails.
        EXPECT_TRUE(run.standardError.isEmpty()) << run.standardError.toStdString();
    }

    // The test machines have no network: the barcode lookup fails at once.
    const auto run = vorla::test::runVorla(
        { { u"VORLA_LOOKUP"_s, u"4006381333931"_s }, { u"DBUS_SESSION_BUS_ADDRESS"_s, noBus } }, 60000);
    // This run is given a wider time limit because it starts a network lookup; it still exits with
    // 0.
    EXPECT_EQ(run.exitStatus, 0);
    // Only the sources line and one Error line appear: the failure replaces the result count, as
    // the 401 case shows in process.
    ASSERT_EQ(run.lines.size(), 2);
    EXPECT_EQ(run.lines[0], QStringLiteral("Sources: Discogs=off (no token) MusicBrainz=true"));
    EXPECT_TRUE(run.lines[1].startsWith(u"Error: ")) << run.lines[1].toStdString();
    EXPECT_TRUE(run.standardError.isEmpty()) << run.standardError.toStdString();
}

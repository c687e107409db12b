/*
 * Tests the replay file that DebugHooks::replaySourcesFromFile reads to answer release searches
 * and tracklists from recorded JSON. The helpers hit and answer build recorded Discogs result
 * objects. The ReplayFile fixture writes given content to a file in its own temporary folder and
 * loads it, so each test writes a file and then queries the returned sources. Keys carry a
 * "catno:", "q:" or "tracks:" prefix. The tests fix which key a query uses, that keys match
 * exactly, that hits are ordered by owner count, and what answers of the wrong shape give.
 */
#include "app/commands/debug_hooks.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vorla;

namespace {

// One recorded Discogs search hit.
QByteArray hit(int id, const char *title, const char *catno, const char *owners)
{
    // When owners is null the community member is left out, so the hit has no owner count; with
    // "5" it appends `, "community": {"have": 5}`.
    QByteArray community
        = owners ? QByteArray(R"(, "community": {"have": )") + owners + "}" : QByteArray();
    // Texts are pasted in unescaped, so callers must pass no quote or backslash. hit(1, "A - One",
    // "ABC-1234", "5") gives {"id": 1, "title": "A - One", "catno": "ABC-1234", "format":
    // ["Vinyl", "LP"], "community": {"have": 5}}.
    return QByteArray(R"({"id": )") + QByteArray::number(id) + R"(, "title": ")" + title
        + R"(", "catno": ")" + catno + R"(", "format": ["Vinyl", "LP"])" + community + "}";
}

QByteArray answer(const QList<QByteArray> &hits)
{
    QByteArray joined;
    for (const QByteArray &h : hits)
        joined += (joined.isEmpty() ? "" : ", ") + h;
    return R"({"results": [)" + joined + "]}";
}

class ReplayFile : public testing::Test
{
protected:
    // Truncate overwrites any earlier content at the same path. The result is empty when the file
    // holds no JSON object.
    std::optional<PhotoMatcher::Sources> load(const QByteArray &content)
    {
        const QString path = dir.filePath(QStringLiteral("replay.json"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        // Closing flushes the written bytes before replaySourcesFromFile opens the same path.
        file.close();
        return DebugHooks::replaySourcesFromFile(path);
    }

    // Reduces candidates to their ID strings, such as "discogs:1", so order and identity compare
    // as one list.
    static QStringList ids(const QList<ReleaseCandidate> &candidates)
    {
        QStringList result;
        for (const ReleaseCandidate &c : candidates)
            result.append(c.id());
        return result;
    }

    // Removed with the fixture, so each test starts in its own empty folder.
    QTemporaryDir dir;
};

} // namespace

TEST_F(ReplayFile, IsOffForFilesThatHoldNoJsonObject)
{
    EXPECT_FALSE(DebugHooks::replaySourcesFromFile(dir.filePath(QStringLiteral("missing.json"))));
    // A folder path turns replay off, just as a missing file does.
    EXPECT_FALSE(DebugHooks::replaySourcesFromFile(dir.path())); // a folder
    EXPECT_FALSE(load("not json"));
    EXPECT_FALSE(load("[1, 2]"));
    EXPECT_FALSE(load(""));
    // An empty object still turns replay on; it simply has no recorded answers.
    EXPECT_TRUE(load("{}"));
}

TEST_F(ReplayFile, SearchesByCatalogNumberElseFreeText)
{
    // Records three searches: by catalog number "catno:ABC-1234", by free text "q:Ana Lua Low
    // Harbour", and the empty text "q:".
    const auto sources = load(
        "{\"catno:ABC-1234\": " + answer({ hit(1, "A - One", "ABC-1234", "5") })
        + ", \"q:Ana Lua Low Harbour\": " + answer({ hit(2, "Ana Lua - Low Harbour", "", nullptr) })
        + ", \"q:\": " + answer({ hit(3, "Nobody - Nothing", "", nullptr) }) + "}");
    ASSERT_TRUE(sources);

    ReleaseQuery byCatalog;
    byCatalog.catalogNumber = QStringLiteral("ABC-1234");
    byCatalog.artist = QStringLiteral("Ana Lua");
    // The catalog number decides the key even though an artist is set, so only the
    // "catno:ABC-1234" answer comes back.
    EXPECT_EQ(ids(sources->search(byCatalog, {})), QStringList { QStringLiteral("discogs:1") });

    // A catalog number without a recording does not fall back to the words.
    ReleaseQuery otherCatalog;
    // Lowercased, this catalog number misses the recorded key, and the text that would match a
    // "q:" key is not tried.
    otherCatalog.catalogNumber = QStringLiteral("abc-1234");
    otherCatalog.text = QStringLiteral("Ana Lua Low Harbour");
    EXPECT_TRUE(sources->search(otherCatalog, {}).isEmpty());

    ReleaseQuery words;
    words.text = QStringLiteral("Ana Lua Low Harbour");
    // The recorded title "Ana Lua - Low Harbour" comes back split at " - " into artist "Ana Lua"
    // and title "Low Harbour".
    const QList<ReleaseCandidate> found = sources->search(words, {});
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].artist, QStringLiteral("Ana Lua"));
    EXPECT_EQ(found[0].title, QStringLiteral("Low Harbour"));

    // An empty query looks up the "q:" key.
    EXPECT_EQ(
        ids(sources->search(ReleaseQuery(), {})), QStringList { QStringLiteral("discogs:3") });

    ReleaseQuery unknown;
    unknown.text = QStringLiteral("ana lua low harbour"); // keys compare exactly
    EXPECT_TRUE(sources->search(unknown, {}).isEmpty());
}

TEST_F(ReplayFile, AnswersMostOwnedFirst)
{
    // Owner counts are 5, none and 12, in that recorded order.
    const auto sources = load("{\"q:x\": "
        + answer({ hit(1, "A - Five", "", "5"), hit(2, "A - None", "", nullptr),
            hit(3, "A - Twelve", "", "12") })
        + "}");
    ASSERT_TRUE(sources);
    ReleaseQuery query;
    query.text = QStringLiteral("x");
    // Sorted by owner count, highest first, with the hit that has no count last: 12, 5, none gives
    // discogs:3, discogs:1, discogs:2.
    EXPECT_EQ(ids(sources->search(query, {})),
        (QStringList { QStringLiteral("discogs:3"), QStringLiteral("discogs:1"),
            QStringLiteral("discogs:2") }));
}

TEST_F(ReplayFile, AnswersOfAnotherShapeAreEmpty)
{
    // No value here is an object with a results array: a string, a number, an array, and an object
    // whose results is a number.
    const auto sources = load(R"({"q:text": "a text", "q:number": 3, "q:list": [1, 2],
        "q:results": {"results": 7}})");
    ASSERT_TRUE(sources);
    for (const char *text : { "text", "number", "list", "results" }) {
        SCOPED_TRACE(text);
        ReleaseQuery query;
        query.text = QString::fromLatin1(text);
        EXPECT_TRUE(sources->search(query, {}).isEmpty());
    }
}

TEST_F(ReplayFile, NeverLooksUpBarcodes)
{
    // Answers are recorded under both keys for these digits, yet barcode lookup still returns
    // nothing.
    const auto sources = load("{\"q:5012345678901\": " + answer({ hit(1, "A - B", "", "1") })
        + ", \"catno:5012345678901\": " + answer({ hit(1, "A - B", "", "1") }) + "}");
    ASSERT_TRUE(sources);
    EXPECT_TRUE(sources->lookupBarcode(QStringLiteral("5012345678901"), {}).isEmpty());
}

TEST_F(ReplayFile, TracklistsByCandidateCatalogNumber)
{
    // Only ABC-1234 is a well-formed tracklist; the other three are an object instead of a list, a
    // bare list, and a list with one entry that is not an object.
    const auto sources = load(R"({
        "tracks:ABC-1234": {"tracklist": [
            {"position": "A1", "title": "Northbound", "duration": "3:12"},
            {"position": "", "title": "Lanterns"}]},
        "tracks:NOT-LIST": {"tracklist": {"position": "A1", "title": "One"}},
        "tracks:NOT-OBJECT": [{"position": "A1", "title": "One"}],
        "tracks:MIXED": {"tracklist": [{"position": "A1", "title": "One"}, "Two"]}
    })");
    ASSERT_TRUE(sources);
    ReleaseCandidate candidate;
    candidate.catalogNumber = QStringLiteral("ABC-1234");
    const QList<Track> tracks = sources->tracklist(candidate, {});
    ASSERT_EQ(tracks.size(), 2);
    EXPECT_EQ(tracks[0].position, QStringLiteral("A1"));
    EXPECT_EQ(tracks[0].title, QStringLiteral("Northbound"));
    // The record holds "3:12", but the track's duration stays empty.
    EXPECT_TRUE(tracks[0].duration.isEmpty()); // recorded durations are not read
    EXPECT_TRUE(tracks[1].position.isEmpty());
    EXPECT_EQ(tracks[1].title, QStringLiteral("Lanterns"));
    // Each track gets its own ID even within one tracklist.
    EXPECT_NE(tracks[0].id, tracks[1].id);

    // MIXED gives nothing even though its first entry is valid, so one non-object entry empties
    // the whole list. "abc-1234" misses by case, and an empty catalog number matches no key.
    for (const char *catno : { "NOT-LIST", "NOT-OBJECT", "MIXED", "abc-1234", "" }) {
        SCOPED_TRACE(catno);
        candidate.catalogNumber = QString::fromLatin1(catno);
        EXPECT_TRUE(sources->tracklist(candidate, {}).isEmpty());
    }
}

// An entry gives its two text members "position" and "title"; any other member, of any type,
// is ignored, and an entry lacking either text is left out.
TEST_F(ReplayFile, TracklistEntriesTakeTheirTwoTextsAndIgnoreOtherMembers)
{
    const auto sources = load(R"({
        "tracks:XV-1": {"tracklist": [
            {"position": "A1", "title": "Northbound", "extraartists": []},
            {"position": "A2", "title": "Lanterns", "duration": 192},
            {"position": "A3", "title": "Low Harbour", "type_": "track", "hidden": false,
             "credits": {"name": "x"}, "note": null}
        ]},
        "tracks:XV-2": {"tracklist": [
            {"position": "A1", "title": "Kept"},
            {"title": "No Position"},
            {"position": "A3"},
            {"position": "A4", "title": 4},
            {"position": 5, "title": "Position Not Text"},
            {"position": "A6", "title": null},
            {},
            {"position": "B1", "title": "Also Kept", "duration": 61.5}
        ]},
        "tracks:XV-3": {"tracklist": [{"title": "Only Title"}, {"position": "A1"}]}
    })");
    ASSERT_TRUE(sources);

    // Formats each track as "position|title" and checks that every duration stays empty.
    auto read = [&](const char *catno) {
        ReleaseCandidate candidate;
        candidate.catalogNumber = QString::fromLatin1(catno);
        QStringList result;
        for (const Track &track : sources->tracklist(candidate, {})) {
            EXPECT_TRUE(track.duration.isEmpty());
            result.append(track.position + u'|' + track.title);
        }
        return result;
    };

    EXPECT_EQ(read("XV-1"),
        (QStringList { QStringLiteral("A1|Northbound"), QStringLiteral("A2|Lanterns"),
            QStringLiteral("A3|Low Harbour") }));
    // Of the eight entries, only the first and last have both position and title as text; a
    // missing, numeric or null text, or an empty object, drops the entry.
    EXPECT_EQ(read("XV-2"),
        (QStringList { QStringLiteral("A1|Kept"), QStringLiteral("B1|Also Kept") }));
    // Each entry lacks one of the two texts, so the list is empty.
    EXPECT_TRUE(read("XV-3").isEmpty());
}

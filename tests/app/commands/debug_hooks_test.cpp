/*
 * Tests how DebugHooks picks a debug command from the environment and what the CSV round-trip
 * command prints. requestedCommand is called directly on a hash. Other tests start the program as
 * a separate process through test::runVorla and read its status, output lines and standard error.
 * The CSV round trip prints one line per imported draft, or one "Error:" line with status 0, and
 * never writes to standard error. Smaller tests cover the text, list and query descriptions.
 */
#include "app/commands/debug_hooks.h"

#include "services/release_query.h"
#include "test_support.h"
#include "app/vorla_process.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace vorla;

TEST(DebugHooks, FirstCommandVariableInOrderWins)
{
    // Each pair of neighbours fixes the priority: VORLA_MAKE_ICON, VORLA_LOOKUP, VORLA_SCAN_IMAGE,
    // VORLA_ANALYZE_PHOTO, VORLA_READ_TEXT, then VORLA_CSV_ROUNDTRIP. A variable selects by being
    // present, so an empty value counts, and no match gives an empty string.
    const struct {
        const char *name;
        QHash<QString, QString> environment;
        const char *expected;
    } cases[] = {
        {"nothing", {}, ""},
        {"staging variables select nothing",
         {{u"VORLA_SNAPSHOT"_s, u"1"_s}, {u"VORLA_SNAPSHOT_ACTION"_s, u"add"_s}, {u"VORLA_PHOTO_LAYOUT"_s, u"x"_s}},
         ""},
        {"icon over lookup", {{u"VORLA_LOOKUP"_s, u"x"_s}, {u"VORLA_MAKE_ICON"_s, u"/tmp/i.png"_s}},
         "VORLA_MAKE_ICON"},
        {"lookup over scan", {{u"VORLA_SCAN_IMAGE"_s, u"a"_s}, {u"VORLA_LOOKUP"_s, u"b"_s}}, "VORLA_LOOKUP"},
        {"scan over photo", {{u"VORLA_ANALYZE_PHOTO"_s, u"a"_s}, {u"VORLA_SCAN_IMAGE"_s, u"b"_s}},
         "VORLA_SCAN_IMAGE"},
        {"photo over text", {{u"VORLA_READ_TEXT"_s, u"a"_s}, {u"VORLA_ANALYZE_PHOTO"_s, u"b"_s}},
         "VORLA_ANALYZE_PHOTO"},
        {"text over csv", {{u"VORLA_CSV_ROUNDTRIP"_s, u"a"_s}, {u"VORLA_READ_TEXT"_s, u"b"_s}},
         "VORLA_READ_TEXT"},
        {"csv alone", {{u"VORLA_CSV_ROUNDTRIP"_s, u"a.csv"_s}}, "VORLA_CSV_ROUNDTRIP"},
        {"empty value still selects", {{u"VORLA_LOOKUP"_s, u""_s}}, "VORLA_LOOKUP"},
        {"names are case-sensitive", {{u"vorla_lookup"_s, u"x"_s}}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DebugHooks::requestedCommand(c.environment), QString::fromLatin1(c.expected));
    }
}

TEST(DebugHooks, EnvironmentIsCapturedOnce)
{
    // Holding the reference shows that the same object comes back each time, and that a variable
    // set after the first call never reaches it.
    const QHash<QString, QString> &first = DebugHooks::env();
    qputenv("VORLA_DEBUG_HOOKS_TEST_LATE", "1");
    EXPECT_FALSE(DebugHooks::env().contains(QStringLiteral("VORLA_DEBUG_HOOKS_TEST_LATE")));
    EXPECT_EQ(&first, &DebugHooks::env());
    // Unset so later tests in the same process start without it.
    qunsetenv("VORLA_DEBUG_HOOKS_TEST_LATE");
}

TEST(DebugHooks, EarlierCommandWinsAsAProcessWithoutDisplay)
{
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("c.csv"));
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Artist,Title\r\nNico,Chelsea Girl\r\n");
    file.close();

    // An icon with no path cannot be written: status 1, and the CSV check never runs.
    const test::VorlaRun run = test::runVorla(
        {{QStringLiteral("VORLA_MAKE_ICON"), QString()}, {QStringLiteral("VORLA_CSV_ROUNDTRIP"), csv}});
    EXPECT_EQ(run.exitStatus, 1);
    // No output line holds "Nico" from the CSV, which shows the round trip never ran after the
    // icon failed.
    for (const QString &line : run.lines)
        EXPECT_FALSE(line.contains(u"Nico")) << line.toStdString();
    EXPECT_TRUE(run.standardError.isEmpty()) << run.standardError.toStdString();
}

namespace {

// There is no explicit close; QFile's destructor closes and flushes the file on return, before the
// caller uses the path.
QString writeFile(const QTemporaryDir &dir, const char *name, const QByteArray &contents)
{
    const QString path = dir.filePath(QString::fromUtf8(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
    return path;
}

test::VorlaRun runRoundTrip(const QString &path)
{
    // Sets only the round-trip variable, so no higher-priority command can take over.
    return test::runVorla({{QStringLiteral("VORLA_CSV_ROUNDTRIP"), path}});
}

} // namespace

TEST(DebugHooks, CsvRoundTripPrintsOneLinePerDraft)
{
    const test::VorlaRun run = runRoundTrip(test::fixturePath(QStringLiteral("csv/collection.csv")));
    EXPECT_EQ(run.exitStatus, 0);
    // Each line reads artist, em dash, title, [year or ?], catalog number, grades, quoted genres
    // and the Discogs ID. A missing grade shows as an em dash and a missing ID as "-". Nico's
    // empty catalog number leaves two spaces.
    const QStringList expected = {
        QString::fromUtf8("Can \u2014 Tago Mago [1971] UAS 29 211 media=VG+ sleeve=VG "
                          "genres=[\"Rock\", \"Electronic\"] discogs=1234"),
        QString::fromUtf8("Nico \u2014 Chelsea Girl [?]  media=\u2014 sleeve=\u2014 genres=[] "
                          "discogs=-"),
        QString::fromUtf8("Sigur R\u00f3s \u2014 ( ) [?] FAT-CD 12 media=NM sleeve=\u2014 "
                          "genres=[\"Post Rock\", \"Ambient\"] discogs=-"),
        QString::fromUtf8("Unknown \u2014 Title \"quoted\" [1979] =X1 media=M sleeve=P "
                          "genres=[\"Jazz\"] discogs=-"),
    };
    EXPECT_EQ(run.lines, expected);
    EXPECT_TRUE(run.standardError.isEmpty()) << run.standardError.toStdString();
}

TEST(DebugHooks, CsvRoundTripReportsErrorsWithStatusZero)
{
    QTemporaryDir dir;
    // The message for a file with neither an Artist nor a Title column; an empty file gets it too.
    const QString unrecognized = QString::fromUtf8(
        "Error: This file doesn't look like a record collection. It needs at least an Artist or "
        "Title column.");
    // A header with valid columns but no rows prints nothing. Each failure prints one line with
    // status 0, naming the file by its last path part only, even for the folder.
    const struct {
        const char *name;
        QString path;
        QStringList expected;
    } cases[] = {
        {"header only", writeFile(dir, "header.csv", "Title,Artist\r\n"), {}},
        {"empty file", writeFile(dir, "empty.csv", ""), {unrecognized}},
        {"no artist or title", writeFile(dir, "labels.csv", "Label\nHarvest\n"), {unrecognized}},
        {"not UTF-8", writeFile(dir, "latin1.csv", "Artist\nSigur R\xF3s\n"),
         {QString::fromUtf8("Error: The file \u201clatin1.csv\u201d couldn\u2019t be opened "
                            "because it isn\u2019t UTF-8 text.")}},
        {"missing file", dir.filePath(QStringLiteral("missing.csv")),
         {QString::fromUtf8("Error: The file \u201cmissing.csv\u201d couldn\u2019t be opened "
                            "because there is no such file.")}},
        {"a folder", dir.path(),
         {QString::fromUtf8("Error: The file \u201c%1\u201d couldn\u2019t be opened because it is a "
                            "folder.")
                 .arg(QFileInfo(dir.path()).fileName())}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const test::VorlaRun run = runRoundTrip(c.path);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.lines, c.expected);
        EXPECT_TRUE(run.standardError.isEmpty()) << run.standardError.toStdString();
    }
}

// An escape sequence in a collection file would restyle, clear or retitle the terminal.
TEST(DebugHooks, CsvRoundTripPrintsNoControlCharacterOfTheFile)
{
    QTemporaryDir dir;
    // The row holds a terminal-title sequence, ESC ] 0;owned BEL, plus the C1 control U+009B and
    // ESC [0m; the catalog number has a carriage return inside its quotes.
    const QString path = writeFile(dir, "escapes.csv",
        "Artist,Title,Catalog #\r\n"
        "\"\x1b]0;owned\x07" "Can\",\"Tago\xc2\x9b" "2JMago\x1b[0m\",\"UAS\r29\"\r\n");
    const test::VorlaRun run = runRoundTrip(path);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.lines,
        // The import keeps none of them; a line break in a value is a space.
        QStringList{QString::fromUtf8("]0;ownedCan \u2014 Tago2JMago[0m [?] UAS 29 media=\u2014 "
                                      "sleeve=\u2014 genres=[] discogs=-")});
    EXPECT_TRUE(run.standardError.isEmpty()) << run.standardError.toStdString();
}

TEST(DebugHooks, DescribesTextsListsAndQueries)
{
    // No texts give "[]"; otherwise each text is quoted and separated by a comma and a space.
    EXPECT_EQ(DebugHooks::listDescription({}), QStringLiteral("[]"));
    EXPECT_EQ(DebugHooks::listDescription({u"Rock"_s, u"Folk"_s}), QStringLiteral("[\"Rock\", \"Folk\"]"));
    EXPECT_EQ(DebugHooks::quoted(QString::fromUtf8("a\"b\\c'd\te\nf\u00e9\x01")),
        QString::fromUtf8("\"a\\\"b\\\\c\\'d\\te\\nf\u00e9\\u{1}\""));
    // "Harvest SHVL 804" parses to label "Harvest" and catalog number "SHVL 804". The description
    // lists all five fields in a fixed order, with the empty ones as "".
    EXPECT_EQ(DebugHooks::queryDescription(ReleaseQuery::parse(QStringLiteral("Harvest SHVL 804"))),
        QStringLiteral("ReleaseQuery(artist: \"\", title: \"\", label: \"Harvest\", catalogNumber: "
                       "\"SHVL 804\", text: \"\")"));
}

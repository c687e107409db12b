/*
 * Checks how a record collection becomes CSV and back: header aliases and refused separators, how
 * each cell is read into a draft, and how records are written with a guard against spreadsheet
 * formulas. Exported files must import back to the values the import would read, across repeated
 * trips. File imports are compared with the in-memory import for reading in pieces, caps on size,
 * record count and value length, UTF-8 faults and files that are not regular. Dates are checked
 * under fixed POSIX time zones set by TimeZoneScope, which must stay alive while anything in its
 * test reads local time.
 */
#include "services/collection_csv.h"

#include "models/record.h"
#include "models/record_draft.h"
#include "services/csv.h"
#include "services/discogs_client.h"
#include "services/musicbrainz_client.h"
#include "core/text_util.h"
#include "fifo.h"
#include "small_file_system.h"
#include "support/answer_texts.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <limits>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

using namespace vorla;

namespace {

// The source literals hold UTF-8 bytes such as \xC3\xB3, so every text is decoded as UTF-8 rather
// than Latin-1.
QString text(const char *utf8) { return QString::fromUtf8(utf8); }

// The exact header row the export writes, 21 columns; counting from 0, Purchase Date is column 16,
// which the daylight-saving test reads by index.
const char *kHeader = "Artist,Title,Label,Catalog #,Format,Year,Country,Genres,Styles,Barcode,"
                      "Media Condition,Sleeve Condition,Rating,Favorite,Location,Purchase Price,"
                      "Purchase Date,Date Added,Notes,Discogs Release ID,MusicBrainz ID";

// The one message for every file whose header has neither an Artist nor a Title column, whatever
// else it holds.
const char *kUnrecognized = "This file doesn't look like a record collection. It needs at least "
                            "an Artist or Title column.";

// The one draft of a file with an Artist column and one more column.
RecordDraft importCell(const char *header, const QString &cell)
{
    // Quotes are doubled and the cell is wrapped in quotes, so commas, quotes and line breaks stay
    // in one field; for example, Vinyl, 7" is written as "Vinyl, 7""".
    QString quoted = cell;
    quoted.replace(u'"', QStringLiteral("\"\""));
    const QString file = text("Artist,%1\r\nSomeone,\"%2\"\r\n").arg(text(header), quoted);
    const QList<RecordDraft> drafts = CollectionCSV::importDrafts(file);
    // EXPECT rather than ASSERT because the function returns a value; with no drafts, value(0)
    // gives a default draft, so the case's own checks still run and fail visibly.
    EXPECT_EQ(drafts.size(), 1);
    return drafts.value(0);
}

QDateTime localMidnight(int year, int month, int day)
{
    // The import's expected value for a date without a time: midnight on the local clock, held in
    // UTC. Under JST-9, 2024-03-05 00:00 local is 2024-03-04 15:00 UTC.
    return QDateTime(QDate(year, month, day), QTime(0, 0), Qt::LocalTime).toUTC();
}

// Runs a test body in a POSIX time zone (no tz database needed) and restores the old one.
class TimeZoneScope
{
public:
    // Whether TZ was set is kept apart from its value, because an unset TZ and an empty one are
    // not the same zone to the C library.
    explicit TimeZoneScope(const char *zone)
        : m_had(qEnvironmentVariableIsSet("TZ"))
        , m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        // tzset makes the C library read TZ again before any local-time conversion in the test.
        tzset();
    }
    ~TimeZoneScope()
    {
        // Puts back the old value, or removes TZ if it had none, and then rereads it so that later
        // tests see their own zone.
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool m_had;
    QByteArray m_old;
};

} // namespace

TEST(CollectionCSV, MapsHeaderAliases)
{
    {
        const auto drafts = CollectionCSV::importDrafts(text("Album,Artists\nTago Mago,Can\n"));
        ASSERT_EQ(drafts.size(), 1);
        EXPECT_EQ(drafts[0].title, text("Tago Mago"));
        EXPECT_EQ(drafts[0].artist, text("Can"));
    }
    {
        // Header names match without regard to case or surrounding spaces and tabs, and "Cat No"
        // reaches the catalog number; the MBID cell "x" is not an id and causes no error.
        const auto drafts = CollectionCSV::importDrafts(text(" ARTIST \t,Cat No,MBID\nCan,UAS 1,x\n"));
        ASSERT_EQ(drafts.size(), 1);
        EXPECT_EQ(drafts[0].artist, text("Can"));
        EXPECT_EQ(drafts[0].catalogNumber, text("UAS 1"));
    }
    {
        // The first column with a meaning wins.
        const auto drafts = CollectionCSV::importDrafts(text("Artist,Title,Artist\nCan,Soon,Faust\n"));
        ASSERT_EQ(drafts.size(), 1);
        EXPECT_EQ(drafts[0].artist, text("Can"));
    }
}

TEST(CollectionCSV, RejectsFilesWithoutArtistOrTitle)
{
    // An empty file, one of blank lines, known columns without artist or title, and "Artist Name",
    // which is no alias: a name must match as a whole once trimmed.
    for (const char *file : {"", "\n\n\r\n", "Label,Year\nHarvest,1970\n", "Artist Name\nCan\n"}) {
        SCOPED_TRACE(file);
        try {
            CollectionCSV::importDrafts(text(file));
            ADD_FAILURE() << "no error";
        } catch (const CSVImportError &error) {
            EXPECT_EQ(error.kind(), CSVImportError::Kind::unrecognized);
            EXPECT_EQ(error.message(), text(kUnrecognized));
        }
    }
    // A recognized header with no rows is no error; it gives no drafts.
    EXPECT_TRUE(CollectionCSV::importDrafts(text("Title\r\n")).isEmpty());
}

// Spreadsheets also save "CSV" with tabs or semicolons between the columns: such a file is
// refused for what it is, not for lacking the columns it has.
TEST(CollectionCSV, NamesTheSeparatorOfAFileSavedWithTabsOrSemicolons)
{
    const QString tabs = text("This file's columns are separated by tabs; Vorla reads "
                              "comma-separated files. Save it as CSV with commas between the "
                              "columns and import it again.");
    const QString semicolons = text("This file's columns are separated by semicolons; Vorla "
                                    "reads comma-separated files. Save it as CSV with commas "
                                    "between the columns and import it again.");
    // Each case pairs a file with the error kind and the exact message it must raise.
    const struct
    {
        const char *file;
        CSVImportError::Kind kind;
        QString message;
    } cases[] = {
        { "Artist\tTitle\tYear\nCan\tTago Mago\t1971\n", CSVImportError::Kind::tabSeparated, tabs },
        { "\"Title\"\t\"Label\"\n", CSVImportError::Kind::tabSeparated, tabs },
        { "Artist;Title;Year\r\nCan;Tago Mago;1971\r\n", CSVImportError::Kind::semicolonSeparated,
            semicolons },
        { "\"Catalog #\";\"Album\"\n", CSVImportError::Kind::semicolonSeparated, semicolons },
        // Only the headers count, and only known ones between the separators.
        { "Label;Year\nCan;Tago Mago\n", CSVImportError::Kind::unrecognized, text(kUnrecognized) },
        { "Artist Name\tAlbum Title\n", CSVImportError::Kind::unrecognized, text(kUnrecognized) },
        { "Label,Notes\nx,Artist;Title\n", CSVImportError::Kind::unrecognized,
            text(kUnrecognized) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        try {
            CollectionCSV::importDrafts(text(c.file));
            ADD_FAILURE() << "no error";
        } catch (const CSVImportError &error) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_EQ(error.message(), c.message);
        }
    }
    // Commas first: a header with the columns between commas imports, whatever else it holds.
    const auto drafts = CollectionCSV::importDrafts(text("Artist,Title;Notes\nCan,Soon\n"));
    // The header splits at commas first, so "Title;Notes" is one unknown column and the file still
    // imports.
    ASSERT_EQ(drafts.size(), 1);
    EXPECT_EQ(drafts[0].artist, text("Can"));
}

TEST(CollectionCSV, ReadsRowsForgivingly)
{
    // Rows that show the forgiving reading: one of empty cells, one too short, cells padded with
    // spaces, an artist with a "(2)" suffix, and a title quoted across a line break.
    const auto drafts = CollectionCSV::importDrafts(
        text("Artist,Title,Year,Label\n,,,\nCan\n , Tago Mago \nNico (2),\"Chelsea\nGirl\"\n"));
    // Three drafts from four rows: the row of empty cells gives none.
    ASSERT_EQ(drafts.size(), 3);
    EXPECT_EQ(drafts[0].artist, text("Can"));
    EXPECT_EQ(drafts[0].title, QString());
    EXPECT_EQ(drafts[0].label, QString());
    // A cell that is missing is left empty, not given a default.
    EXPECT_EQ(drafts[0].format, QString());
    EXPECT_EQ(drafts[1].title, text("Tago Mago"));
    EXPECT_EQ(drafts[2].artist, text("Nico"));
    EXPECT_EQ(drafts[2].title, text("Chelsea Girl")); // a title is one line
}

TEST(CollectionCSV, ReadsCellValues)
{
    using Check = std::function<void(const RecordDraft &)>;
    // Each case writes a two-column file through importCell and inspects the one draft it yields.
    const struct {
        // Aliases such as Favourite, Price, Style, Media and Collection Sleeve Condition reach the
        // same fields as the export's own column names.
        const char *header;
        // A year is the leading four digits of a date and must be later than 1800, so 1800, 79, c.
        // 1980 and +1979 give none. A rating is held within 0 to 5 (7 gives 5), and a cell that is
        // no whole number in range, such as 4.5 or one that overflows, gives 0.
        const char *cell;
        // A price drops the currency sign and the minus sign. A comma followed by one or two
        // digits is a decimal point, one followed by three is a thousands separator (1,234), and
        // 1.2.3 or words give none. A leading apostrophe is taken off notes only before = or @.
        Check check;
    } cases[] = {
        {"Year", "1979-05-12", [](auto &d) { EXPECT_EQ(d.year, 1979); }},
        {"Year", "1979-05-00", [](auto &d) { EXPECT_EQ(d.year, 1979); }},
        {"Year", "1801", [](auto &d) { EXPECT_EQ(d.year, 1801); }},
        {"Year", "1800", [](auto &d) { EXPECT_EQ(d.year, std::nullopt); }},
        {"Year", "79", [](auto &d) { EXPECT_EQ(d.year, std::nullopt); }},
        {"Year", "c. 1980", [](auto &d) { EXPECT_EQ(d.year, std::nullopt); }},
        {"Year", "+1979", [](auto &d) { EXPECT_EQ(d.year, std::nullopt); }},
        {"Year", "", [](auto &d) { EXPECT_EQ(d.year, std::nullopt); }},
        {"Rating", "7", [](auto &d) { EXPECT_EQ(d.rating, 5); }},
        {"Rating", "3", [](auto &d) { EXPECT_EQ(d.rating, 3); }},
        {"Rating", "+4", [](auto &d) { EXPECT_EQ(d.rating, 4); }},
        {"Rating", "-2", [](auto &d) { EXPECT_EQ(d.rating, 0); }},
        {"Rating", "4.5", [](auto &d) { EXPECT_EQ(d.rating, 0); }},
        {"Rating", "99999999999999999999", [](auto &d) { EXPECT_EQ(d.rating, 0); }},
        {"Favorite", "X", [](auto &d) { EXPECT_TRUE(d.isFavorite); }},
        {"Favourite", "TRUE", [](auto &d) { EXPECT_TRUE(d.isFavorite); }},
        {"Favorite", "1", [](auto &d) { EXPECT_TRUE(d.isFavorite); }},
        {"Favorite", "no", [](auto &d) { EXPECT_FALSE(d.isFavorite); }},
        {"Favorite", "", [](auto &d) { EXPECT_FALSE(d.isFavorite); }},
        {"Price", "$18.00", [](auto &d) { EXPECT_EQ(d.purchasePrice, 18.0); }},
        {"Price", "2,50", [](auto &d) { EXPECT_EQ(d.purchasePrice, 2.5); }},
        {"Price", "7,5", [](auto &d) { EXPECT_EQ(d.purchasePrice, 7.5); }},
        {"Price", "\xE2\x82\xAC 12,99", [](auto &d) { EXPECT_EQ(d.purchasePrice, 12.99); }},
        {"Price", "1,234", [](auto &d) { EXPECT_EQ(d.purchasePrice, 1234.0); }},
        {"Price", "1,234.56", [](auto &d) { EXPECT_EQ(d.purchasePrice, 1234.56); }},
        {"Price", "-5", [](auto &d) { EXPECT_EQ(d.purchasePrice, 5.0); }},
        {"Price", "1.2.3", [](auto &d) { EXPECT_EQ(d.purchasePrice, std::nullopt); }},
        {"Price", "free", [](auto &d) { EXPECT_EQ(d.purchasePrice, std::nullopt); }},
        {"Price", "", [](auto &d) { EXPECT_EQ(d.purchasePrice, std::nullopt); }},
        {"Genres", "Rock; Jazz,  Blues ;;", [](auto &d) {
             // Semicolons and commas both split genres; each piece is trimmed, and the empty
             // pieces left by ";;" are dropped.
             EXPECT_EQ(d.genres, QStringList({u"Rock"_s, u"Jazz"_s, u"Blues"_s}));
         }},
        {"Style", "", [](auto &d) { EXPECT_TRUE(d.styles.isEmpty()); }},
        {"Media", "VG+", [](auto &d) { EXPECT_EQ(d.mediaCondition, Grading::veryGoodPlus); }},
        {"Collection Sleeve Condition", "Near Mint (NM or M-)",
         [](auto &d) { EXPECT_EQ(d.sleeveCondition, Grading::nearMint); }},
        {"Notes", "'=cmd", [](auto &d) { EXPECT_EQ(d.notes, text("=cmd")); }},
        {"Notes", "'@home", [](auto &d) { EXPECT_EQ(d.notes, text("@home")); }},
        {"Notes", "'hello", [](auto &d) { EXPECT_EQ(d.notes, text("'hello")); }},
        {"Notes", "  two\nlines \r\n", [](auto &d) { EXPECT_EQ(d.notes, text("two\nlines")); }},
        {"Format", "", [](auto &d) { EXPECT_EQ(d.format, QString()); }},
        {"Format", "Vinyl, 7\"", [](auto &d) { EXPECT_EQ(d.format, text("Vinyl, 7\"")); }},
        {"Discogs Release ID", "1234", [](auto &d) {
             EXPECT_EQ(d.discogsReleaseID, 1234);
             // A release id also names the release's Discogs page as the draft's source.
             EXPECT_EQ(d.sourceURL, text("https://www.discogs.com/release/1234"));
         }},
        {"Discogs ID", "12a", [](auto &d) {
             // A cell that is not all digits gives no id, and so no source page.
             EXPECT_EQ(d.discogsReleaseID, std::nullopt);
             EXPECT_EQ(d.sourceURL, std::nullopt);
         }},
        {"MBID", "0f4ad4a5-79a6-4a4f-9a3e-6e1c3b1b6b0c", [](auto &d) {
             // A well-formed MBID is kept as written and names the MusicBrainz release page.
             EXPECT_EQ(d.musicBrainzID, text("0f4ad4a5-79a6-4a4f-9a3e-6e1c3b1b6b0c"));
             EXPECT_EQ(d.sourceURL,
                 text("https://musicbrainz.org/release/0f4ad4a5-79a6-4a4f-9a3e-6e1c3b1b6b0c"));
         }},
        {"MusicBrainz ID", "not-an-id", [](auto &d) {
             // A cell that is not shaped like an MBID gives neither an id nor a source.
             EXPECT_EQ(d.musicBrainzID, std::nullopt);
             EXPECT_EQ(d.sourceURL, std::nullopt);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.header) + ": " + c.cell);
        // importCell puts this header after Artist, so each case is a file "Artist,<header>" with
        // one quoted row.
        c.check(importCell(c.header, text(c.cell)));
    }
}

TEST(CollectionCSV, CleansArtistAndPrefersDiscogsSource)
{
    // The artist loses its "(2)" suffix, and with both ids present the Discogs page becomes the
    // source while the MBID is still kept.
    const auto drafts = CollectionCSV::importDrafts(
        text("Artist,Discogs Release ID,MusicBrainz ID\nNirvana (2),99,"
             "0f4ad4a5-79a6-4a4f-9a3e-6e1c3b1b6b0c\n"));
    ASSERT_EQ(drafts.size(), 1);
    EXPECT_EQ(drafts[0].artist, text("Nirvana"));
    EXPECT_EQ(drafts[0].sourceURL, text("https://www.discogs.com/release/99"));
    EXPECT_TRUE(drafts[0].musicBrainzID.has_value());
}

TEST(CollectionCSV, DiscogsIdsBelowOneAreNoIds)
{
    const struct
    {
        const char *cell;
        std::optional<qint64> id;
    } cases[] = {
        { "-9223372036854775808", std::nullopt },
        { "-2", std::nullopt },
        { "0", std::nullopt },
        { "1", 1 },
        { "9223372036854775807", std::numeric_limits<qint64>::max() },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cell);
        // The smallest 64-bit value parses yet is below one, so it is no id; the largest is kept
        // exactly, with no overflow.
        const RecordDraft draft = importCell("Discogs Release ID", text(c.cell));
        EXPECT_EQ(draft.discogsReleaseID, c.id);
        // Without an id there is no page to name.
        EXPECT_EQ(draft.sourceURL.has_value(), c.id.has_value());
    }
}

TEST(CollectionCSV, ReadsDates)
{
    // In POSIX notation JST-9 is nine hours east of UTC, so a local midnight falls at 15:00 UTC on
    // the day before.
    TimeZoneScope zone("JST-9");
    // A date alone is local midnight, and a time with Z or an offset is that instant, so
    // 10:00+02:00 is 08:00 UTC. A time without a zone is local. Slashes read month first unless
    // the first number cannot be a month: 05/03/2024 is 3 May, 13/05/2024 is 13 May.
    const struct {
        const char *cell;
        std::optional<QDateTime> expected;
    } cases[] = {
        {"2024-03-05", localMidnight(2024, 3, 5)},
        {"2024-03-05T10:00:00Z", QDateTime(QDate(2024, 3, 5), QTime(10, 0), QTimeZone::utc())},
        {"2024-03-05T10:00:00+02:00", QDateTime(QDate(2024, 3, 5), QTime(8, 0), QTimeZone::utc())},
        {"2024-03-05 14:30:15",
         QDateTime(QDate(2024, 3, 5), QTime(14, 30, 15), Qt::LocalTime).toUTC()},
        {"13/05/2024", localMidnight(2024, 5, 13)},
        {"05/03/2024", localMidnight(2024, 5, 3)},
        {"2024-02-30", std::nullopt},
        {"2024-03-05T25:00:00Z", std::nullopt},
        {"yesterday", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cell);
        const RecordDraft draft = importCell("Purchase Date", text(c.cell));
        EXPECT_EQ(draft.purchaseDate, c.expected);
        // The Added column follows the same date rules into dateAdded.
        EXPECT_EQ(importCell("Added", text(c.cell)).dateAdded, c.expected);
    }
}

TEST(CollectionCSV, ExportsHeaderAndValues)
{
    // With no records, the export is the header row and its CRLF.
    EXPECT_EQ(CollectionCSV::exportRecords({}), text(kHeader) + QStringLiteral("\r\n"));

    Record record;
    record.setArtist(text("Can"));
    record.setTitle(text("Tago Mago"));
    record.setPurchasePrice(18.0);
    record.setDateAdded(QDateTime(QDate(2024, 1, 2), QTime(12, 0), QTimeZone::utc()));
    Record other;
    // A value starting with = gets the apostrophe guard, and its comma makes the cell quoted.
    other.setArtist(text("=Evil, Inc."));
    other.setTitle(text("Say \"hi\""));
    other.setYear(1971);
    other.setGenres({u"Rock"_s, u"Krautrock"_s});
    other.setMediaConditionRaw(text("VG+"));
    // A sleeve condition that is not a known grade is written as an empty cell, while VG+ is
    // written as it stands.
    other.setSleeveConditionRaw(text("nonsense"));
    other.setRating(4);
    other.setIsFavorite(true);
    other.setPurchasePrice(7.5);
    other.setPurchaseDate(QDateTime(QDate(2023, 6, 1), QTime(12, 0), QTimeZone::utc()));
    other.setDateAdded(QDateTime(QDate(2024, 1, 2), QTime(12, 0), QTimeZone::utc()));
    other.setDiscogsReleaseID(42);
    other.setMusicBrainzID(text("id"));

    // The zone is set just before the export, the step that turns moments into days; under UTC0
    // each date is written as its UTC day.
    TimeZoneScope zone("UTC0");
    const QStringList lines
        = CollectionCSV::exportRecords({&record, &other}).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], text(kHeader));
    // A price is written with two decimals and a date as its day alone; fields never set are empty
    // cells.
    EXPECT_EQ(lines[1], text("Can,Tago Mago,,,,,,,,,,,,,,18.00,,2024-01-02,,,"));
    EXPECT_EQ(lines[2],
        text("\"'=Evil, Inc.\",\"Say \"\"hi\"\"\",,,,1971,,Rock; Krautrock,,,VG+,,4,Yes,,7.50,"
             "2023-06-01,2024-01-02,,42,id"));
    EXPECT_EQ(lines[3], QString());
}

TEST(CollectionCSV, ExportedDatesKeepTheirDayEastOfUtc)
{
    // Half past midnight in Tokyo is the previous day in UTC.
    TimeZoneScope zone("JST-9");
    Record record;
    record.setTitle(text("Tago Mago"));
    // 00:30 on 5 March in Tokyo is 15:30 UTC on 4 March; the export must write the local day, 5
    // March.
    const QDateTime moment = QDateTime(QDate(2024, 3, 5), QTime(0, 30), Qt::LocalTime).toUTC();
    record.setPurchaseDate(moment);
    record.setDateAdded(moment);

    const QString exported = CollectionCSV::exportRecords({&record});
    EXPECT_TRUE(exported.contains(u",2024-03-05,2024-03-05,")) << exported.toStdString();
    const auto drafts = CollectionCSV::importDrafts(exported);
    ASSERT_EQ(drafts.size(), 1);
    // The written day comes back as that day's local midnight, so the date survives the round
    // trip.
    EXPECT_EQ(drafts[0].purchaseDate, localMidnight(2024, 3, 5));
    EXPECT_EQ(drafts[0].dateAdded, localMidnight(2024, 3, 5));
}

TEST(CollectionCSV, ExportedDaysFollowDaylightSavingChanges)
{
    // Central Europe moves to UTC+2 at 01:00 UTC on 31 March 2024.
    TimeZoneScope zone("CET-1CEST,M3.5.0,M10.5.0/3");
    // CET is UTC+1 until 01:00 UTC on 31 March, then UTC+2. So 23:30 UTC on 30 March is 00:30 on
    // the 31st, 21:30 UTC on the 31st is 23:30 local on the same day, 22:30 UTC is 00:30 on 1
    // April, and in July 22:30 UTC is 00:30 on the 2nd.
    const struct {
        QDateTime moment;
        const char *day;
    } cases[] = {
        {QDateTime(QDate(2024, 3, 30), QTime(23, 30), QTimeZone::utc()), "2024-03-31"},
        {QDateTime(QDate(2024, 3, 31), QTime(0, 30), QTimeZone::utc()), "2024-03-31"},
        {QDateTime(QDate(2024, 3, 31), QTime(22, 30), QTimeZone::utc()), "2024-04-01"},
        {QDateTime(QDate(2024, 3, 31), QTime(21, 30), QTimeZone::utc()), "2024-03-31"},
        {QDateTime(QDate(2024, 7, 1), QTime(22, 30), QTimeZone::utc()), "2024-07-02"},
    };
    // The records are owned by unique_ptrs and outlive the export, which takes plain pointers to
    // them.
    std::vector<std::unique_ptr<Record>> owned;
    QList<Record *> records;
    for (const auto &c : cases) {
        auto record = std::make_unique<Record>();
        record->setTitle(text("x"));
        record->setPurchaseDate(c.moment);
        records.append(record.get());
        owned.push_back(std::move(record));
    }
    const QList<CSV::Row> rows = CSV::parse(CollectionCSV::exportRecords(records));
    // One row per record plus the header: the CRLF after the last row yields no empty row here.
    ASSERT_EQ(rows.size(), qsizetype(std::size(cases)) + 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].day);
        // Column 16 of the exported header is Purchase Date.
        EXPECT_EQ(rows[qsizetype(i) + 1].value(16), text(cases[i].day));
    }
}

TEST(CollectionCSV, RoundTripKeepsEveryExportedField)
{
    // EST5 is a fixed five hours west of UTC with no daylight saving rule, so local days differ
    // from UTC days in the evening.
    TimeZoneScope zone("EST5");
    std::vector<std::unique_ptr<Record>> owned;
    // Each Record lives in its own heap block, so references stay valid while the vector grows.
    auto add = [&owned]() -> Record & { return *owned.emplace_back(std::make_unique<Record>()); };

    Record &full = add();
    full.setArtist(text("Sigur R\xC3\xB3s"));
    full.setTitle(text("( )"));
    full.setLabel(text("FatCat"));
    full.setCatalogNumber(text("FATCD22"));
    full.setFormat(text("Vinyl, LP, Album"));
    full.setYear(2002);
    full.setCountry(text("UK"));
    // "Folk, Country" comes back as two genres, because the import splits at the comma.
    full.setGenres({u"Rock"_s, u"Folk, Country"_s});
    full.setStyles({u"Post Rock"_s});
    full.setBarcode(text("5033281002210"));
    full.setMediaCondition(Grading::nearMint);
    full.setSleeveCondition(Grading::veryGood);
    full.setRating(5);
    full.setIsFavorite(true);
    full.setLocation(text("Shelf 3, left"));
    // 24.999 is written with two decimals as 25.00 and reads back as 25.
    full.setPurchasePrice(24.999);
    // 23:00 local on 31 December is 04:00 UTC on 1 January; the export writes the local day, so it
    // returns as local midnight on 31 December.
    full.setPurchaseDate(QDateTime(QDate(2020, 12, 31), QTime(23, 0), Qt::LocalTime).toUTC());
    // Import trims the notes at both ends but keeps the inner quotes and the line break.
    full.setNotes(text("  \"Untitled\" tracks\nsecond line  "));
    full.setDiscogsReleaseID(123456);
    full.setMusicBrainzID(text("0f4ad4a5-79a6-4a4f-9a3e-6e1c3b1b6b0c"));

    Record &formula = add();
    // "+44 (2)" is guarded on export and loses its "(2)" on import. The year 1800 is no release
    // year and "bad" is no MBID, so both come back empty.
    formula.setArtist(text("+44 (2)"));
    formula.setTitle(text("-"));
    formula.setNotes(text("@mention =1+1"));
    formula.setYear(1800);
    formula.setMusicBrainzID(text("bad"));

    Record &empty = add();
    // A title of spaces with no artist is no record, so only three of the four records return as
    // drafts.
    empty.setTitle(text("  "));

    Record &minimal = add();
    minimal.setTitle(text("Untitled"));

    QList<Record *> records;
    for (const auto &record : owned)
        records.append(record.get());
    const QList<RecordDraft> drafts = CollectionCSV::importDrafts(CollectionCSV::exportRecords(records));
    // Three drafts, in the order the records were exported.
    ASSERT_EQ(drafts.size(), 3);

    const RecordDraft &a = drafts[0];
    EXPECT_EQ(a.artist, full.artist());
    EXPECT_EQ(a.title, full.title());
    EXPECT_EQ(a.label, full.label());
    EXPECT_EQ(a.catalogNumber, full.catalogNumber());
    EXPECT_EQ(a.format, full.format());
    EXPECT_EQ(a.year, full.year());
    EXPECT_EQ(a.country, full.country());
    EXPECT_EQ(a.genres, QStringList({u"Rock"_s, u"Folk"_s, u"Country"_s}));
    EXPECT_EQ(a.styles, full.styles());
    EXPECT_EQ(a.barcode, full.barcode());
    EXPECT_EQ(a.mediaCondition, Grading::nearMint);
    EXPECT_EQ(a.sleeveCondition, Grading::veryGood);
    EXPECT_EQ(a.rating, 5);
    EXPECT_TRUE(a.isFavorite);
    EXPECT_EQ(a.location, full.location());
    EXPECT_EQ(a.purchasePrice, 25.0);
    EXPECT_EQ(a.purchaseDate, localMidnight(2020, 12, 31));
    // dateAdded is never set here: whatever the record holds comes back as midnight of its local
    // day.
    EXPECT_EQ(a.dateAdded, QDateTime(full.dateAdded().toLocalTime().date(), QTime(0, 0), Qt::LocalTime).toUTC());
    EXPECT_EQ(a.notes, text("\"Untitled\" tracks\nsecond line"));
    EXPECT_EQ(a.discogsReleaseID, 123456);
    EXPECT_EQ(a.musicBrainzID, full.musicBrainzID());
    EXPECT_EQ(a.sourceURL, text("https://www.discogs.com/release/123456"));
    // Tracks and cover images have no columns, so a file never carries them.
    EXPECT_TRUE(a.tracks.isEmpty());
    EXPECT_FALSE(a.coverImageData.has_value());

    const RecordDraft &b = drafts[1];
    EXPECT_EQ(b.artist, text("+44"));
    EXPECT_EQ(b.title, text("-"));
    EXPECT_EQ(b.notes, text("@mention =1+1"));
    EXPECT_EQ(b.year, std::nullopt);
    EXPECT_EQ(b.musicBrainzID, std::nullopt);
    EXPECT_EQ(b.sourceURL, std::nullopt);
    EXPECT_EQ(b.purchasePrice, std::nullopt);
    EXPECT_EQ(b.purchaseDate, std::nullopt);
    // A record without a rating reads back as 0.
    EXPECT_EQ(b.rating, 0);

    EXPECT_EQ(drafts[2].title, text("Untitled"));
    // An empty format stays empty after the trip.
    EXPECT_EQ(drafts[2].format, QString());
}

TEST(CSVDocument, ReadsAndWritesUtf8)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Vorla Collection.csv"));
    const CSVDocument document{text("Artist\r\nSigur R\xC3\xB3s\r\n")};
    // The bytes written are the UTF-8 text as it is, with no byte order mark, as fileContents
    // shows.
    document.write(path);
    EXPECT_EQ(CSVDocument::read(path).text, document.text);
    EXPECT_EQ(document.fileContents(), QByteArray("Artist\r\nSigur R\xC3\xB3s\r\n"));

    QFile invalid(dir.filePath(QStringLiteral("latin1.csv")));
    ASSERT_TRUE(invalid.open(QIODevice::WriteOnly));
    invalid.write("Artist\nSigur R\xF3s\n");
    invalid.close();
    // read returns an empty text for a file that is not UTF-8 or is missing, whereas readText and
    // write raise an Error.
    EXPECT_EQ(CSVDocument::read(invalid.fileName()).text, QString());
    EXPECT_THROW(CSVDocument::readText(invalid.fileName()), Error);
    EXPECT_EQ(CSVDocument::read(dir.filePath(QStringLiteral("missing.csv"))).text, QString());
    EXPECT_THROW(document.write(dir.filePath(QStringLiteral("no/such/folder.csv"))), Error);
}

// One rule on both sides: whatever a value starts with, exporting and importing it again and
// again gives it back as the import reads any value (trimmed of white space), never with the
// guard's apostrophe left on.
TEST(CollectionCSV, FormulaGuardSurvivesRepeatedRoundTrips)
{
    // Values that start with characters the writer guards, a leading apostrophe that already looks
    // like a guard, tabs, and numbers with signs.
    const char *values[] = {"\tX", "'=X", "'", "''x", "=X", "'hello", "@a", "-", "+3", "'\tY",
                            "-12.5", "'-12.5"};
    for (const char *value : values) {
        SCOPED_TRACE(value);
        Record record;
        record.setTitle(text("t"));
        record.setCatalogNumber(text(value));
        // Three trips in a row show that the guard neither builds up nor wears away from one
        // export to the next.
        for (int trip = 0; trip < 3; ++trip) {
            const QList<RecordDraft> drafts = CollectionCSV::importDrafts(
                CollectionCSV::exportRecords({&record}));
            ASSERT_EQ(drafts.size(), 1);
            // A tab inside a single-line value comes back as a space, as any line break does.
            EXPECT_EQ(drafts[0].catalogNumber,
                TextUtil::withoutControlCharacters(text(value)).trimmed())
                << "trip " << trip;
            // The value read back becomes the next trip's input.
            record.setCatalogNumber(drafts[0].catalogNumber);
        }
    }
}

// Every start the writer guards, alone and followed by text, in every text field: the value
// comes back as the import reads it, and stays so. A lone tab or carriage return used to come
// back as the apostrophe, because the cell was trimmed before the guard came off.
TEST(CollectionCSV, EveryGuardedStartRoundTripsInEveryTextField)
{
    // Setters and draft fields reached through member pointers, so one loop covers all nine text
    // fields.
    const struct
    {
        const char *name;
        void (Record::*set)(const QString &);
        QString RecordDraft::*field;
    } fields[] = {
        {"artist", &Record::setArtist, &RecordDraft::artist},
        {"title", &Record::setTitle, &RecordDraft::title},
        {"label", &Record::setLabel, &RecordDraft::label},
        {"catalog number", &Record::setCatalogNumber, &RecordDraft::catalogNumber},
        {"format", &Record::setFormat, &RecordDraft::format},
        {"country", &Record::setCountry, &RecordDraft::country},
        {"barcode", &Record::setBarcode, &RecordDraft::barcode},
        {"location", &Record::setLocation, &RecordDraft::location},
        {"notes", &Record::setNotes, &RecordDraft::notes},
    };
    // Each value paired with what the import gives back. A lone tab or carriage return is white
    // space and trims to nothing, while a lone apostrophe is kept.
    const struct
    {
        const char *value;
        const char *readBack;
    } values[] = {
        {"=", "="}, {"+", "+"}, {"-", "-"}, {"@", "@"}, {"\t", ""}, {"\r", ""}, {"'", "'"},
        {"=SUM(A1)", "=SUM(A1)"}, {"+1 555", "+1 555"}, {"-B side", "-B side"},
        {"@home", "@home"}, {"\tShelf 2", "Shelf 2"}, {"\rShelf 3", "Shelf 3"},
        {"'quoted", "'quoted"},
    };
    for (const auto &field : fields) {
        for (const auto &value : values) {
            SCOPED_TRACE(std::string(field.name) + ": " + value.value);
            Record record;
            record.setArtist(text("a"));
            record.setTitle(text("t"));
            (record.*field.set)(text(value.value));
            // Three trips, each exporting the value the previous import read back.
            for (int trip = 0; trip < 3; ++trip) {
                const QList<RecordDraft> drafts
                    = CollectionCSV::importDrafts(CollectionCSV::exportRecords({&record}));
                ASSERT_EQ(drafts.size(), 1);
                EXPECT_EQ(drafts[0].*field.field, text(value.readBack)) << "trip " << trip;
                (record.*field.set)(drafts[0].*field.field);
            }
        }
    }
}

TEST(CollectionCSV, TheDiscogsGenreWithCommasStaysOneGenre)
{
    Record record;
    record.setTitle(text("Songs"));
    // The export keeps a genre that contains commas as one genre, while the same commas typed into
    // a cell by hand split it into three genres.
    record.setGenres({u"Folk, World, & Country"_s, u"Rock"_s});
    record.setStyles({u"Folk"_s, u"World"_s});
    const QList<RecordDraft> drafts
        = CollectionCSV::importDrafts(CollectionCSV::exportRecords({&record}));
    ASSERT_EQ(drafts.size(), 1);
    EXPECT_EQ(drafts[0].genres, record.genres());
    EXPECT_EQ(drafts[0].styles, record.styles());
    EXPECT_EQ(importCell("Genres", text("World, Folk, & Country")).genres,
        QStringList({u"World"_s, u"Folk"_s, u"& Country"_s}));
}

namespace {

// The QFile closes when it goes out of scope, so the bytes are on disk once the path is returned;
// failures are reported with EXPECT because the function returns a value.
QString writeBytes(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// Returns the message of the Error that the work raises, or "(no error)" if none is raised, so a
// test can compare a single string.
QString errorOf(const std::function<void()> &work)
{
    try {
        work();
    } catch (const Error &error) {
        return error.message();
    }
    return QStringLiteral("(no error)");
}

} // namespace

// The file is read in pieces of a mebibyte: rows, quoted line breaks, CR LF pairs and
// letters of several bytes cut by a piece's end read as in the whole text.
TEST(CollectionCSV, ImportFileReadsAsTheWholeTextDoes)
{
    QTemporaryDir dir;
    // The file starts with a UTF-8 byte order mark, which must not become part of the first header
    // name.
    QByteArray bytes = "\xEF\xBB\xBF" "Artist,Title,Notes\r\n";
    // More than 3 MiB of rows, each with a quoted comma, doubled quotes, a CRLF inside quotes and
    // a four-byte letter. The varying run of x's moves row ends relative to each mebibyte
    // boundary, and a blank line follows every fifth row.
    for (int i = 0; bytes.size() < 3 * 1024 * 1024 + 100; ++i) {
        bytes += "Bj\xC3\xB6rk " + QByteArray::number(i) + ",\"Post, \"\"live\"\"\",\"line\r\n"
            + QByteArray(i % 7, 'x') + "\xF0\x9F\x8E\xB5\"\r\n";
        if (i % 5 == 0)
            bytes += "\r\n";
    }
    const QString path = writeBytes(dir, QStringLiteral("big.csv"), bytes);
    const QList<RecordDraft> streamed = CollectionCSV::importFile(path);
    // The reference reading: the same bytes decoded whole and passed to the in-memory import.
    const QList<RecordDraft> whole = CollectionCSV::importDrafts(QString::fromUtf8(bytes));
    ASSERT_EQ(streamed.size(), whole.size());
    for (qsizetype i = 0; i < whole.size(); ++i) {
        ASSERT_EQ(streamed[i].artist, whole[i].artist) << i;
        ASSERT_EQ(streamed[i].title, whole[i].title) << i;
        ASSERT_EQ(streamed[i].notes, whole[i].notes) << i;
    }
    // The byte order mark stays out of the first cell, and the doubled quotes in the title read
    // back as single ones.
    EXPECT_EQ(whole.first().artist, text("Bj\xC3\xB6rk 0"));
    EXPECT_EQ(whole.first().title, text("Post, \"live\""));
}

TEST(CollectionCSV, ImportFileNamesWhatIsWrongWithTheFile)
{
    QTemporaryDir dir;
    // The invalid byte sits past 2 MiB, so it arrives only after whole pieces of valid text have
    // been read.
    QByteArray lateInvalid = "Artist,Title\n";
    while (lateInvalid.size() < 2 * 1024 * 1024)
        lateInvalid += "Someone,Something\n";
    lateInvalid += "Sigur R\xF3s,x\n";
    QByteArray tooMany = "Artist,Title\n";
    // 250,001 rows, one over the record cap.
    for (int i = 0; i <= 250'000; ++i)
        tooMany += "a,\n";
    const QString huge = dir.filePath(QStringLiteral("huge.csv"));
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Artist\n");
        // Growing the file to one byte past the size cap trips the size check without writing its
        // contents.
        ASSERT_TRUE(file.resize(CollectionCSV::kMaxFileBytes + 1)); // sparse: no disk used
    }
    const struct {
        const char *name;
        QString path;
        QString expected;
    } cases[] = {
        {"missing", dir.filePath(QStringLiteral("gone.csv")),
         text("The file \u201cgone.csv\u201d couldn\u2019t be opened because there is no such file.")},
        {"control characters in the name", dir.filePath(text("a\nb\x1b[31m.csv")),
         text("The file \u201ca\\nb\\u{1b}[31m.csv\u201d couldn\u2019t be opened because there is no "
              "such file.")},
        {"not UTF-8 far into the file", writeBytes(dir, QStringLiteral("late.csv"), lateInvalid),
         text("The file \u201clate.csv\u201d couldn\u2019t be opened because it isn\u2019t UTF-8 text.")},
        {"cut in the middle of a letter", writeBytes(dir, QStringLiteral("cut.csv"), "Artist\nBj\xC3"),
         text("The file \u201ccut.csv\u201d couldn\u2019t be opened because it isn\u2019t UTF-8 text.")},
        // The header is enough to refuse: the rest is never read.
        {"no artist or title", writeBytes(dir, QStringLiteral("labels.csv"), "Label\nR\xF3s\n"),
         text(kUnrecognized)},
        {"too many records", writeBytes(dir, QStringLiteral("many.csv"), tooMany),
         text("This file holds more than 250,000 records; Vorla imports at most 250,000 at a time.")},
        {"too large", huge,
         text("The file \u201chuge.csv\u201d is too large to be a record collection.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorOf([&] { CollectionCSV::importFile(c.path); }), c.expected);
    }
    // Exactly the cap is fine.
    QByteArray atCap = "Artist,Title\n";
    // Exactly 250,000 rows sit at the cap and import in full.
    for (int i = 0; i < 250'000; ++i)
        atCap += "a,\n";
    EXPECT_EQ(CollectionCSV::importFile(writeBytes(dir, QStringLiteral("cap.csv"), atCap)).size(),
        250'000);
}

// A file whose last character is cut off is no UTF-8 text, for the document as for the import.
TEST(CSVDocument, AFileWhoseLastCharacterIsCutIsNotUtf8)
{
    QTemporaryDir dir;
    const QString cut
        = writeBytes(dir, QStringLiteral("cut.csv"), "Artist,Title\r\nCan,Tago Mago\xC3");
    const QString notUtf8 = text("The file \u201Ccut.csv\u201D couldn\u2019t be opened because it "
                                 "isn\u2019t UTF-8 text.");
    EXPECT_EQ(errorOf([&] { CSVDocument::readText(cut); }), notUtf8);
    EXPECT_EQ(errorOf([&] { CollectionCSV::importFile(cut); }), notUtf8);
    // read, unlike readText, answers with an empty text rather than an error.
    EXPECT_EQ(CSVDocument::read(cut).text, QString());
}

TEST(CSVDocument, AFailedExportGivesTheSystemsReason)
{
    // A 64 KiB tmpfs that is filled up, so writing fails for want of space; the test is skipped
    // where no tmpfs can be mounted.
    test::SmallFileSystem disk("64k");
    if (!disk.valid())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    disk.fill();
    // 100,000 characters cannot fit, so the write fails and the message must carry the system's
    // reason.
    const CSVDocument document{QString(100000, u'x')};
    const QString message = errorOf([&] { document.write(disk.filePath(QStringLiteral("out.csv"))); });
    EXPECT_TRUE(message.contains(QStringLiteral("No space left on device"))) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("Unknown error"))) << message.toStdString();
}

// A cell holds at most a mebibyte: a longer one refuses the file with its line, before the
// rest of it is read, so no file becomes a record too large to open.
TEST(CollectionCSV, AValueLongerThanAMebibyteRefusesTheFile)
{
    QTemporaryDir dir;
    const QByteArray header = "Artist,Title,Notes\n";
    const QByteArray atCap(CollectionCSV::kMaxValueLength, 'n');
    const QByteArray overCap(CollectionCSV::kMaxValueLength + 1, 'n');
    const QByteArray nuls(3 * 1024 * 1024, '\0');
    // The expected messages name the line where the offending value starts. A quote that never
    // closes is reported as unclosed at its opening line even past the cap, and 5,000 commas make
    // 5,001 values on one line.
    const struct {
        const char *name;
        QByteArray bytes;
        QString expected;
    } cases[] = {
        {"NUL bytes", "Artist\n" + nuls, text("Line 2 has a value longer than 1 MiB.")},
        {"notes", header + "A,T,x\nB,T," + overCap + "\n", text("Line 3 has a value longer than 1 MiB.")},
        {"quoted over lines", header + "A,T,\"x\ny\"\nB,T,\"" + overCap + "\"\n",
         text("Line 4 has a value longer than 1 MiB.")},
        // A value over several lines, its quote closed after the cap.
        {"closed over lines", header + "A,T,x\nB,T,\"x\ny\n" + overCap + "\n\"\"z\"\nC,T,x\n",
         text("Line 3 has a value longer than 1 MiB.")},
        // The quote swallows every line after it until the cap.
        {"runaway quote", header + "A,T,x\nB,\"T,x\n" + QByteArray(3 * 1024 * 1024, 'y'),
         text("The quote that opens on line 3 is never closed.")},
        {"quote open at the end", header + "A,T,x\n\nB,T,\"x\ny\nz\n",
         text("The quote that opens on line 4 is never closed.")},
        {"too many values", header + "A,T,x\n" + QByteArray(5000, ','),
         text("Line 3 has more than 1,000 values.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeBytes(dir, QStringLiteral("cells.csv"), c.bytes);
        EXPECT_EQ(errorOf([&] { CollectionCSV::importFile(path); }), c.expected);
        // The in-memory import must give the very same message as the file import.
        EXPECT_EQ(errorOf([&] { CollectionCSV::importDrafts(QString::fromUtf8(c.bytes)); }),
            c.expected);
    }

    // Exactly a mebibyte, notes too, is a value like any other.
    const QString fits = writeBytes(dir, QStringLiteral("fits.csv"),
        header + atCap + ",T," + atCap + "\n");
    const QList<RecordDraft> drafts = CollectionCSV::importFile(fits);
    ASSERT_EQ(drafts.size(), 1);
    EXPECT_EQ(drafts[0].artist.size(), CollectionCSV::kMaxValueLength);
    EXPECT_EQ(drafts[0].notes.size(), CollectionCSV::kMaxValueLength);
}

// Notes as long as the editor takes, starting with each character the writer guards: the
// apostrophe the export adds is not counted against the cell's limit, so the file imports.
TEST(CollectionCSV, NotesAtTheLimitRoundTripWhateverTheyStartWith)
{
    QTemporaryDir dir;
    const char *starts[] = {"=", "+", "-", "@", "'", "\t", "\r"};
    for (const char *start : starts) {
        SCOPED_TRACE(QByteArray(start).toPercentEncoding().toStdString());
        // Notes of exactly the cap, counting the guarded first character.
        const QString notes = text(start) + QString(CollectionCSV::kMaxValueLength - 1, u'n');
        Record record;
        record.setArtist(text("a"));
        record.setTitle(text("t"));
        record.setNotes(notes);
        const QString exported = CollectionCSV::exportRecords({&record});
        const QString path = writeBytes(dir, QStringLiteral("notes.csv"), exported.toUtf8());
        // A tab or a carriage return at the start is white space, which every import trims.
        const QString expected = notes.front().isSpace() ? notes.sliced(1) : notes;
        for (const QList<RecordDraft> &drafts :
            {CollectionCSV::importDrafts(exported), CollectionCSV::importFile(path)}) {
            ASSERT_EQ(drafts.size(), 1);
            EXPECT_TRUE(drafts[0].notes == expected);
        }
    }

    // One character more is over the limit, guarded or not; so is an apostrophe that guards
    // nothing, which is part of the value.
    const QByteArray header = "Artist,Title,Notes\r\n";
    const QByteArray full(CollectionCSV::kMaxValueLength, 'n');
    // An apostrophe before = is a guard and is taken off, yet what is left is still one over the
    // cap. A lone apostrophe before plain text stays part of the value, and quoting the cell
    // changes neither case.
    for (const QByteArray &cell : {"'=" + full, "'" + full, "\"'=" + full + "\""}) {
        SCOPED_TRACE(cell.first(3).toStdString());
        const QByteArray bytes = header + "a,t," + cell + "\r\n";
        EXPECT_EQ(errorOf([&] { CollectionCSV::importDrafts(QString::fromUtf8(bytes)); }),
            text("Line 2 has a value longer than 1 MiB."));
        const QString path = writeBytes(dir, QStringLiteral("over.csv"), bytes);
        EXPECT_EQ(errorOf([&] { CollectionCSV::importFile(path); }),
            text("Line 2 has a value longer than 1 MiB."));
    }
}

// A collection file that is a FIFO is refused by its type, never waited on.
TEST(CollectionCSV, AFifoIsNotARegularFile)
{
    QTemporaryDir dir;
    // The FIFO has no writer, so opening it could block; finishesWithin limits how long the body
    // may take.
    const vorla::test::Fifo fifo(dir.filePath(QStringLiteral("Vorla Collection.csv")));
    vorla::test::finishesWithin(fifo, [&] {
        EXPECT_EQ(errorOf([&] { CollectionCSV::importFile(fifo.path()); }),
            text("\u201cVorla Collection.csv\u201d is not a regular file."));
        // read gives an empty text for the FIFO too.
        EXPECT_EQ(CSVDocument::read(fifo.path()).text, QString());
    });
}

// A file's cells enter the library as answers do: a year only when it is a release year, no
// control characters, and notes with their line breaks and tabs.
TEST(CollectionCSV, KeepsOnlyReleaseYearsAndTextWithoutControlCharacters)
{
    // The year and control-character cases are shared with the tests of the service answers, so
    // file cells and answers follow one rule.
    for (const auto &c : test::yearTextCases()) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(importCell("Year", text(c.text)).year, c.year);
    }
    for (const auto &c : test::controlTextCases()) {
        SCOPED_TRACE(c.given.toStdString());
        // Every single-line text field must match the case's one-line form.
        for (const char *header : { "Title", "Label", "Catalog #", "Format", "Country", "Barcode",
                 "Location" }) {
            const RecordDraft draft = importCell(header, c.given);
            const QString name = QString::fromUtf8(header);
            const QString kept = name == u"Title"_s ? draft.title
                : name == u"Label"_s                ? draft.label
                : name == u"Catalog #"_s            ? draft.catalogNumber
                : name == u"Format"_s               ? draft.format
                : name == u"Country"_s              ? draft.country
                : name == u"Barcode"_s              ? draft.barcode
                                                    : draft.location;
            EXPECT_EQ(kept, c.oneLine) << header;
        }
        // Genres are split at semicolons, so both sides are compared joined with spaces.
        EXPECT_EQ(importCell("Genres", c.given).genres.join(u' '), c.oneLine.split(u';').join(u' '));
        // Notes keep their line breaks and tabs, and only their ends are trimmed.
        EXPECT_EQ(importCell("Notes", c.given).notes, TextUtil::trimmedWhitespaceAndNewlines(c.notes));
    }
    // A row whose title and artist hold nothing but control characters is no record.
    EXPECT_TRUE(CollectionCSV::importDrafts(text("Artist,Title\r\n\x1b,\x07\x7f\r\n")).isEmpty());
}

// Records made from hostile answers of both services come back from their collection file as
// they are stored.
TEST(CollectionCSV, RecordsMadeFromAnswersRoundTripUnchanged)
{
    // Compact JSON bytes, the form that parseRelease takes.
    const auto json = [](const QJsonObject &object) {
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    };
    const QList<test::ControlTextCase> texts = test::controlTextCases();
    const QList<test::YearNumberCase> years = test::yearNumberCases();
    std::vector<std::unique_ptr<Record>> owned;
    QList<Record *> records;
    const auto add = [&](const RecordDraft &draft) {
        auto &record = owned.emplace_back(std::make_unique<Record>());
        draft.apply(*record);
        records.append(record.get());
    };
    // Runs to the longer of the two lists and cycles the shorter, so every text and every year is
    // used at least once.
    for (qsizetype i = 0; i < std::max(texts.size(), years.size()); ++i) {
        const QString given = texts[i % texts.size()].given;
        const qint64 year = years[i % years.size()].number;
        const QJsonArray one { given };
        add(DiscogsClient::parseRelease(json({
            { u"id"_s, 1 + i },
            { u"title"_s, given },
            { u"artists"_s, QJsonArray { QJsonObject { { u"name"_s, given } } } },
            { u"year"_s, year },
            { u"labels"_s, QJsonArray { QJsonObject { { u"name"_s, given }, { u"catno"_s, given } } } },
            { u"formats"_s, QJsonArray { QJsonObject { { u"name"_s, given } } } },
            { u"country"_s, given },
            { u"genres"_s, one },
            { u"styles"_s, one },
        })));
        // MusicBrainz takes the year as the text of its date.
        add(MusicBrainzClient::parseRelease(json({
            { u"id"_s, u"a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d"_s },
            { u"title"_s, given },
            { u"date"_s, QString::number(year) },
            { u"artist-credit"_s, QJsonArray { QJsonObject { { u"name"_s, given } } } },
            { u"label-info"_s,
                QJsonArray { QJsonObject { { u"catalog-number"_s, given },
                    { u"label"_s, QJsonObject { { u"name"_s, given } } } } } },
            { u"media"_s, QJsonArray { QJsonObject { { u"format"_s, given } } } },
            { u"country"_s, given },
            { u"barcode"_s, given },
        })));
    }

    const QList<RecordDraft> drafts
        = CollectionCSV::importDrafts(CollectionCSV::exportRecords(records));
    // Every record comes back, one draft per record and in the same order.
    ASSERT_EQ(drafts.size(), records.size());
    for (qsizetype i = 0; i < drafts.size(); ++i) {
        const Record &record = *records[i];
        const RecordDraft &draft = drafts[i];
        SCOPED_TRACE(record.title().toStdString());
        EXPECT_EQ(draft.title, record.title());
        EXPECT_EQ(draft.artist, record.artist());
        EXPECT_EQ(draft.year, record.year());
        EXPECT_EQ(draft.label, record.label());
        EXPECT_EQ(draft.catalogNumber, record.catalogNumber());
        EXPECT_EQ(draft.format, record.format());
        EXPECT_EQ(draft.country, record.country());
        EXPECT_EQ(draft.barcode, record.barcode());
        // The file splits a genre at a semicolon or a comma, whatever its source.
        if (!record.title().contains(u';')) {
            EXPECT_EQ(draft.genres, record.genres());
            EXPECT_EQ(draft.styles, record.styles());
        }
    }
}

// Comma-separated text to a table of fields and back; knows nothing of records.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <limits>
#include <optional>
#include <span>

class QIODevice;

namespace vorla {

namespace CSV {

using Row = QStringList;
using Table = QList<Row>;

// What a reader of untrusted files takes at most, so that no file, however it is made, grows
// into a field or a row that exhausts memory. The defaults take anything.
struct Limits
{
    // Characters in one field.
    qsizetype maxFieldLength = std::numeric_limits<qsizetype>::max();
    // Fields in one row.
    qsizetype maxFields = std::numeric_limits<qsizetype>::max();
    // A quote still open at the end of the text fails the reading instead of ending the field.
    bool quotesMustClose = false;
    // The formula guard's apostrophe (isGuardedStart()) is not counted in a field's length:
    // the value it guards may be as long as any other.
    bool guardUncounted = false;
};

// Why a reader stopped before the end of its text.
enum class Failure {
    none,
    // The device's bytes: over the size given, unreadable, or not UTF-8.
    tooLarge,
    unreadable,
    notUtf8,
    // The limits: a field too long, a row with too many fields, a quote that is never closed.
    fieldTooLong,
    tooManyFields,
    unterminatedQuote,
};

// A failure and the line of the text it is about, counted from 1: the row's first line, or
// the line where an unterminated quote opened.
struct Problem
{
    Failure failure = Failure::none;
    qsizetype line = 0;
};

// Where a reader stands in its text.
struct Cursor
{
    qsizetype position = 0;
    qsizetype finishedRows = 0; // blank lines included
    qsizetype line = 1;
    // A quoted value over the length limit whose closing quote is still looked for: the
    // lines its row and its quote start on (0: none).
    qsizetype overlongRowLine = 0;
    qsizetype overlongQuoteLine = 0;
};

// The reader of parse() one row at a time, for large files: it holds no table. The text must
// outlive it.
class Reader
{
public:
    explicit Reader(QStringView text, Limits limits = {});
    // The next row that is not a blank line; false at the end of the text or at a broken
    // limit.
    bool readRow(Row &row);
    Problem problem() const { return m_problem; }

private:
    QStringView m_text;
    Limits m_limits;
    Cursor m_cursor;
    Problem m_problem;
};

// The same reader over UTF-8 bytes read from a device a piece at a time: memory holds the
// piece and the row being read, never the whole file.
class StreamReader
{
public:
    // Reads at most `maxBytes` bytes from `device`, which must outlive the reader.
    StreamReader(QIODevice &device, qint64 maxBytes, Limits limits = {});
    // The next row that is not a blank line; false at the end or when reading failed.
    bool readRow(Row &row);
    Problem problem() const { return m_problem; }

private:
    bool fill();

    QIODevice &m_device;
    qint64 m_maxBytes;
    Limits m_limits;
    qint64 m_bytesRead = 0;
    QByteArray m_pending; // the start of a UTF-8 sequence that the next piece completes
    QString m_buffer;
    Cursor m_cursor;
    bool m_atEnd = false;
    bool m_invalidAhead = false; // the buffer ends where the bytes stop being UTF-8
    Problem m_problem;
};

// Forgiving reader: never fails, accepts LF, CR and CR LF line ends and a leading
// byte-order mark, and drops blank lines. Rows keep their own number of fields.
Table parse(const QString &text);

// The formula guard, one rule for both directions: the writer puts an apostrophe before a
// field that starts with "=", "+", "-", "@", a tab, a carriage return or an apostrophe (a
// plain number excepted); the collection file's reader drops one leading apostrophe before
// exactly those characters, so a value survives any number of round trips.
bool isGuardedStart(QChar c);

// Writer: CR LF after every row; fields a spreadsheet would run as a formula get a
// leading apostrophe; fields holding a comma, a quote or a line break are quoted.
QString encode(const Table &rows);
// One row of encode(), CR LF included, appended to `text`: for writers that stream rows.
void appendRow(QString &text, std::span<const QString> row);

// The whole text read as a floating-point number the way strtod reads it in the C locale
// ("-12.5", "+3", "inf", "0x1p3"), never the user's locale; none when any of it is left over
// or it starts with white space.
std::optional<double> parseFloatingPoint(QStringView text);
bool isFloatingPointNumber(QStringView text);

} // namespace CSV

} // namespace vorla

// The batch sheet's typed text line by line: which lines the matcher will queue and what stays
// in the editor after matching, how long a list may be, and the reading of a list file.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <climits>
#include <stop_token>

namespace vorla {

namespace BatchText {

// The most lines (blank ones not counted) a list may hold: the matcher searches each line on
// its own, and a longer list would only keep the window busy.
constexpr int kMaxLines = 10'000;
// List files larger than this are refused: a list of records is far smaller.
constexpr qint64 kMaxFileBytes = 8 * 1024 * 1024;

struct Lines
{
    // Lines that hold more than spaces and tabs.
    int nonBlank = 0;
    // Trimmed lines the batch matcher searches for (their parsed query has free text).
    QStringList queued;
    // The other non-blank lines, as typed, one per line: they stay in the editor.
    QStringList skipped;
};

// Splits at line feeds, carriage returns (alone or with a line feed), vertical tabs, form
// feeds, NEL, and the Unicode line and paragraph separators.
Lines split(QStringView text);

// How many lines of the text hold more than spaces and tabs; counting stops past `limit`.
int nonBlankLines(QStringView text, int limit = INT_MAX);

// "This list has more than 10,000 lines; …", said when a list would grow past kMaxLines.
QString tooManyLinesMessage();

// A list file's lines that are not blank, each ending with a line feed.
struct ListFile
{
    QString text;
    int lines = 0;
};

// The list file at `path`: only a regular file of at most kMaxFileBytes of UTF-8 text with at
// most kMaxLines lines. Throws Error with the message shown under the editor, and
// CancelledError when `stop` is requested while the read does not return. Never call it on
// the GUI thread.
ListFile readListFile(const QString &path, std::stop_token stop);

} // namespace BatchText

} // namespace vorla

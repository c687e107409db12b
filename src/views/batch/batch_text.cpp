/*
 * Walks text line by line with one shared splitter that knows every line break and treats a
 * carriage return with its line feed as one break. split sorts non-blank lines into those queued
 * for matching and those left in the editor, nonBlankLines counts up to a limit, and readListFile
 * reads, checks and decodes a list file, then keeps its non-blank lines. Every refusal is thrown
 * as Error with a message ready to show.
 */
#include "views/batch/batch_text.h"

#include "core/line_break.h"
#include "core/quoted_file_name.h"
#include "core/regular_file.h"
#include "core/text_util.h"
#include "services/release_query.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <system_error>

namespace vorla {

namespace BatchText {

namespace {

QString tr(const char *text)
{
    // Uses the import sheet's context so these strings are translated with that sheet's other
    // strings.
    return QCoreApplication::translate("BatchImportSheet", text);
}

bool isBlank(QStringView line)
{
    // An empty line counts as blank.
    return std::all_of(line.begin(), line.end(), TextUtil::isSpaceOrTab);
}

// Calls `take` with each line of the text, line breaks left out; stops when it returns false.
template <typename Take> void forEachLine(QStringView text, Take take)
{
    qsizetype start = 0;
    // The loop runs to i == size so a last line without a break is still passed on; "a\r\nb" gives
    // "a" and "b", and a text ending in a break gives a final empty piece.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !TextUtil::isLineBreak(text[i]))
            continue;
        if (!take(text.sliced(start, i - start)))
            return;
        // A carriage return and its line feed end one line.
        if (i + 1 < text.size() && text[i] == u'\r' && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
}

} // namespace

Lines split(QStringView text)
{
    Lines lines;
    forEachLine(text, [&lines](QStringView piece) {
        // The queued line is trimmed, but a skipped line keeps its spaces as typed so the editor
        // shows it unchanged.
        const QString line = TextUtil::trimmedSpacesAndTabs(piece);
        if (line.isEmpty())
            return true;
        ++lines.nonBlank;
        // A line whose parsed query has no free text cannot be searched, so it is skipped instead
        // of queued.
        if (ReleaseQuery::parse(line).freeText().isEmpty())
            lines.skipped.append(piece.toString());
        else
            lines.queued.append(line);
        return true;
    });
    return lines;
}

int nonBlankLines(QStringView text, int limit)
{
    int count = 0;
    forEachLine(text, [&count, limit](QStringView line) {
        if (!isBlank(line))
            ++count;
        // Stops right after the count passes limit, so the result is at most limit + 1; with limit
        // 10,000 a result of 10,001 means too many.
        return count <= limit;
    });
    return count;
}

QString tooManyLinesMessage()
{
    return tr("This list has more than 10,000 lines; Vorla matches at most 10,000 at a time.");
}

ListFile readListFile(const QString &path, std::stop_token stop)
{
    const QString name = quotedFileName(QFileInfo(path).fileName());
    QByteArray bytes;
    try {
        bytes = RegularFile::read(path, kMaxFileBytes, std::move(stop));
    } catch (const FileReadError &error) {
        switch (error.cause()) {
        case FileReadError::Cause::tooLarge:
            throw Error(tr("%1 is larger than 8 MB, too large for a list of records. Choose a "
                           "plain text file with one record per line.")
                            .arg(name));
        case FileReadError::Cause::notRegularFile:
            // Passed on unchanged, with the reader's own message.
            throw;
        case FileReadError::Cause::missing:
        case FileReadError::Cause::folder:
        case FileReadError::Cause::unreadable:
            break;
        }
        // Picks the errno for the message: EISDIR for a folder, else the reader's system error
        // when nonzero, else EIO.
        const int reason = error.cause() == FileReadError::Cause::folder ? EISDIR
            : error.systemError()                                        ? error.systemError()
                                                                         : EIO;
        throw Error(
            tr("%1 could not be opened: %2")
                .arg(name, QString::fromStdString(std::generic_category().message(reason))));
    }
    // A NUL byte marks a binary file, which UTF-8 decoding alone would not reject.
    if (bytes.contains('\0')) {
        throw Error(tr("%1 is not a text file. Choose a plain text file (UTF-8) with one record "
                       "per line.")
                        .arg(name));
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(bytes);
    // The decoder records invalid UTF-8 as an error instead of throwing, so it is checked after
    // decoding.
    if (decoder.hasError())
        throw Error(tr("%1 isn't UTF-8 text. Save it as UTF-8 and open it again.").arg(name));

    ListFile list;
    // Blank lines mean nothing to the matcher and would only lengthen the editor.
    QStringView text(decoded);
    // A leading byte order mark is dropped so it does not end up in the first line.
    if (text.startsWith(QChar(0xFEFF)))
        text = text.sliced(1);
    list.text.reserve(text.size());
    forEachLine(text, [&list](QStringView line) {
        if (isBlank(line))
            return true;
        // Counted before appending, so reading stops at the 10,001st non-blank line and the check
        // after the loop throws.
        if (++list.lines > kMaxLines)
            return false;
        list.text.append(line);
        list.text.append(u'\n');
        return true;
    });
    if (list.lines > kMaxLines)
        throw Error(tooManyLinesMessage());
    return list;
}

} // namespace BatchText

} // namespace vorla

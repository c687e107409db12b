// Small text routines shared across the layers, and the one place that defines trimming.
#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <concepts>

namespace vorla {

namespace TextUtil {

// Drops a trailing number in parentheses that Discogs appends to artists who share a name:
// "Artist (2)" -> "Artist"; then trims spaces and tabs.
QString cleanArtistName(const QString &name);

// The default trimming: spaces (any Unicode space separator) and tabs at both ends, not
// line breaks.
QString trimmedSpacesAndTabs(QStringView text);
// Trims all white space, line breaks included.
QString trimmedWhitespaceAndNewlines(QStringView text);
// The text with each C0 and C1 control character (DEL included) but line feed and tab
// replaced by U+FFFD, for printing text that a server or a file gave: an escape sequence in
// it would otherwise restyle or rewrite the terminal it is printed on.
QString printable(QStringView text);
// How a text that the library keeps from an answer or a file keeps its line breaks.
enum class Lines {
    // A title, a label, a track: a line break or tab between other characters becomes one
    // space, and at either end it goes.
    one,
    // Notes: every kind of line break becomes a line feed; tabs stay.
    several,
};
// The text without C0 and C1 control characters (DEL included), as the library keeps text
// that a server or a file gave: other tools read a NUL as the end of a title and a line
// break in it (the line and paragraph separators included) as a line of its own. Shared,
// not copied, when there is nothing to drop.
QString withoutControlCharacters(const QString &text, Lines lines = Lines::one);
// True for a Unicode space separator or a tab.
bool isSpaceOrTab(QChar c);
// True for a character of Unicode's Alphabetic property: letters, letter numbers and the
// vowel signs that stand inside the words of scripts such as Devanagari or Tamil.
bool isAlphabetic(char32_t c);
// The text's first `length` UTF-16 units, one fewer when the cut would split a surrogate pair.
QString truncated(QString text, qsizetype length);

} // namespace TextUtil

// Repeated elements removed, the order of first occurrence kept.
template <typename T>
QList<T> uniqued(const QList<T> &list)
{
    QList<T> result;
    if constexpr (requires(const T &t) { qHash(t); }) {
        QSet<T> seen;
        for (const T &element : list) {
            if (!seen.contains(element)) {
                seen.insert(element);
                result.append(element);
            }
        }
    } else {
        for (const T &element : list) {
            if (!result.contains(element))
                result.append(element);
        }
    }
    return result;
}

// Texts count as equal when they are canonically equivalent Unicode.
QStringList uniqued(const QStringList &list);

} // namespace vorla

/*
 * Text helpers for trimming, dropping or replacing control characters, cleaning artist names,
 * cutting text without splitting a surrogate pair, and removing duplicates from lists. Both trims
 * run the same scan in from each end with a different predicate. printable and
 * withoutControlCharacters share one test for C0 and C1 controls; withoutControlCharacters also
 * drops the line and paragraph separators.
 */
#include "core/text_util.h"

#include "core/line_break.h"

#include <QRegularExpression>

#include <algorithm>

#include <unicode/uchar.h>

namespace vorla {

namespace TextUtil {

bool isSpaceOrTab(QChar c)
{
    // A tab is not in Separator_Space, so it is tested on its own.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

bool isAlphabetic(char32_t c)
{
    return u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC);
}

namespace {

template <typename Predicate>
QString trimmedBy(QStringView text, Predicate trims)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && trims(text[begin]))
        ++begin;
    // The back scan stops where the front one ended, so text that is all trimmed gives an empty
    // string.
    while (end > begin && trims(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin).toString();
}

} // namespace

QString trimmedSpacesAndTabs(QStringView text)
{
    return trimmedBy(text, isSpaceOrTab);
}

QString trimmedWhitespaceAndNewlines(QStringView text)
{
    return trimmedBy(text, [](QChar c) { return c.isSpace(); });
}

namespace {

bool isControl(char16_t u)
{
    // C0 is below 0x20; DEL and C1 together run from 0x7F to 0x9F.
    return u < 0x20 || (u >= 0x7F && u < 0xA0);
}

// What the library drops or turns into a space or a line feed: the controls, and the line
// and paragraph separators, which end a line as a line feed does.
bool isDropped(char16_t u)
{
    return isControl(u) || u == 0x2028 || u == 0x2029;
}

} // namespace

QString printable(QStringView text)
{
    QString result = text.toString();
    for (QChar &c : result) {
        const char16_t u = c.unicode();
        // Carriage return and every other control are replaced; only line feed and tab are kept.
        if (isControl(u) && u != u'\n' && u != u'\t')
            c = QChar::ReplacementCharacter;
    }
    return result;
}

QString withoutControlCharacters(const QString &text, Lines lines)
{
    // When nothing would be dropped the input is returned as it is, with no copy made.
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return isDropped(c.unicode()); }))
        return text;
    QString result;
    result.reserve(text.size());
    // In one-line mode a run of breaks and tabs becomes one space, and only when a kept character
    // both precedes and follows it: "a\n\tb\n" gives "a b".
    bool spaceDue = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (!isDropped(u)) {
            if (spaceDue)
                result.append(u' ');
            spaceDue = false;
            result.append(text[i]);
        } else if (u != u'\t' && !isLineBreak(text[i])) {
            continue;
        } else if (lines == Lines::one) {
            spaceDue = !result.isEmpty();
        } else if (u == u'\t' || u == u'\n') {
            result.append(text[i]);
        } else if (u != u'\r' || i + 1 == text.size() || text[i + 1] != u'\n') {
            // CR LF is one line break, written by its LF.
            result.append(u'\n');
        }
    }
    return result;
}

QString cleanArtistName(const QString &name)
{
    // The pattern is static and compiled once, matching optional white space before digits in
    // parentheses at the very end.
    static const QRegularExpression trailingNumber(QStringLiteral("\\s*\\(\\d+\\)$"),
        QRegularExpression::UseUnicodePropertiesOption);
    QString cleaned = name;
    cleaned.remove(trailingNumber);
    return trimmedSpacesAndTabs(cleaned);
}

QString truncated(QString text, qsizetype length)
{
    if (text.size() <= length)
        return text;
    // A cut just after a high surrogate keeps one unit fewer: length 3 on "ab" plus one astral
    // character (4 units) keeps "ab".
    if (length > 0 && text.at(length - 1).isHighSurrogate())
        --length;
    // A negative length leaves the text empty.
    text.truncate(std::max<qsizetype>(length, 0));
    return text;
}

} // namespace TextUtil

QStringList uniqued(const QStringList &list)
{
    QStringList result;
    QSet<QString> seen;
    for (const QString &text : list) {
        // The NFC form is the key, so precomposed and decomposed spellings count as one; the first
        // spelling seen is the one kept.
        const QString key = text.normalized(QString::NormalizationForm_C);
        if (!seen.contains(key)) {
            seen.insert(key);
            result.append(text);
        }
    }
    return result;
}

} // namespace vorla

/*
 * Turns one pasted line into a ReleaseQuery, trying tab-separated columns, then "Artist - Title"
 * dashes, then a trailing catalog number, then plain text. It also folds names and catalog numbers
 * into comparison keys and picks the candidate whose catalog number matches the query's.
 * splitCatalogNumber relies on isCatalogToken and characterCount.
 */
#include "services/release_query.h"

#include "core/text_util.h"

#include <QHashFunctions>
#include <QList>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace vorla {

namespace {

// Unicode characters, not UTF-16 units, for the length limits of catalog numbers.
qsizetype characterCount(QStringView text)
{
    // A surrogate pair counts once: "A😀" is three UTF-16 units but two characters.
    qsizetype count = 0;
    for (const QChar c : text) {
        if (!c.isLowSurrogate())
            ++count;
    }
    return count;
}

// Splits every part at `separator`, trims spaces and tabs, and drops empty parts.
QStringList splitParts(const QStringList &parts, const QString &separator)
{
    QStringList result;
    for (const QString &part : parts) {
        // split keeps empty pieces, so "A -  - B" first gives an empty middle piece, which the
        // trim check drops.
        for (const QString &piece : part.split(separator)) {
            const QString trimmed = TextUtil::trimmedSpacesAndTabs(piece);
            if (!trimmed.isEmpty())
                result.append(trimmed);
        }
    }
    return result;
}

} // namespace

ReleaseQuery ReleaseQuery::parse(const QString &input)
{
    // A list number ("12. ", "3) ") or a bullet, each followed by white space.
    static const QRegularExpression listMarker(
        QStringLiteral("^(\\d{1,4}[.)]\\s+|[-*\u2022\u00b7]\\s+)"),
        QRegularExpression::UseUnicodePropertiesOption);

    // UseUnicodePropertiesOption makes \d and \s match Unicode digits and spaces; the ^ anchor
    // strips only the one leading marker.
    QString line = TextUtil::trimmedWhitespaceAndNewlines(input);
    line.remove(listMarker);
    // A line of nothing but a marker gives an empty query.
    if (line.isEmpty())
        return {};

    // Columns copied from a spreadsheet.
    QStringList columns;
    // Blank cells are dropped, so "Artist\t \tTitle" still reads as artist and title; columns past
    // the third are ignored, and value(2) gives an empty catalog number for two columns.
    for (const QString &piece : line.split(u'\t', Qt::SkipEmptyParts)) {
        const QString trimmed = TextUtil::trimmedSpacesAndTabs(piece);
        if (!trimmed.isEmpty())
            columns.append(trimmed);
    }
    ReleaseQuery query;
    if (columns.size() >= 2) {
        query.artist = columns[0];
        query.title = columns[1];
        query.catalogNumber = columns.value(2);
        return query;
    }

    // "Artist - Title", also with spaced en and em dashes.
    QStringList parts = splitParts({ line }, QStringLiteral(" - "));
    parts = splitParts(parts, QStringLiteral(" \u2013 "));
    parts = splitParts(parts, QStringLiteral(" \u2014 "));
    if (parts.size() >= 2) {
        query.artist = parts[0];
        query.title = parts[1];
        query.catalogNumber = parts.mid(2).join(u' ');
        return query;
    }

    // "Blue Note BST 84003" gives label "Blue Note" and catalog number "BST 84003"; "BST 84003"
    // alone gives an empty label.
    if (const auto pair = splitCatalogNumber(line)) {
        query.label = pair->first;
        query.catalogNumber = pair->second;
        return query;
    }

    query.text = line;
    return query;
}

QString ReleaseQuery::freeText() const
{
    QStringList filled;
    // Filled fields are joined in this order with single spaces; empty ones are skipped.
    for (const QString *field : { &artist, &title, &label, &catalogNumber, &text }) {
        if (!field->isEmpty())
            filled.append(*field);
    }
    return filled.join(u' ');
}

QString ReleaseQuery::normalizedName(const QString &name)
{
    // Diacritics fold away: decompose, drop the combining marks, compose what is left.
    const QString decomposed = name.toLower().normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(decomposed.size());
    for (const char32_t c : decomposed.toUcs4()) {
        if (QChar::category(c) != QChar::Mark_NonSpacing)
            folded.append(QString::fromUcs4(&c, 1));
    }
    folded = folded.normalized(QString::NormalizationForm_C);

    if (folded.startsWith(u"the "))
        folded.remove(0, 4);
    folded.replace(u'&', QStringLiteral("and"));

    QString result;
    result.reserve(folded.size());
    for (const char32_t c : folded.toUcs4()) {
        if (QChar::isLetterOrNumber(c))
            result.append(QString::fromUcs4(&c, 1));
    }
    return result;
}

std::optional<ReleaseCandidate> ReleaseQuery::namedPressing(
    const QList<ReleaseCandidate> &candidates) const
{
    // A catalog number of punctuation alone has an empty key; it names nothing.
    const QString key = normalizedCatalogNumber(catalogNumber);
    if (key.isEmpty())
        return std::nullopt;
    for (const ReleaseCandidate &candidate : candidates) {
        if (normalizedCatalogNumber(candidate.catalogNumber) == key)
            return candidate;
    }
    return std::nullopt;
}

QString ReleaseQuery::normalizedCatalogNumber(const QString &number)
{
    // Plain ASCII, the usual case, is kept or dropped one unit at a time.
    if (std::all_of(number.begin(), number.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        QString ascii;
        ascii.reserve(number.size());
        for (const QChar c : number) {
            const char16_t u = c.unicode();
            if (u >= u'A' && u <= u'Z')
                ascii.append(QChar(u + (u'a' - u'A')));
            else if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9'))
                ascii.append(c);
        }
        return ascii;
    }
    QString result;
    for (const char32_t c : number.toLower().toUcs4()) {
        if (QChar::isLetterOrNumber(c))
            result.append(QString::fromUcs4(&c, 1));
    }
    return result;
}

std::optional<std::pair<QString, QString>> ReleaseQuery::splitCatalogNumber(const QString &line)
{
    // Only plain spaces separate words; more than six words is not read as a catalog line.
    const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
    if (words.size() > 6)
        return std::nullopt;

    // runStart walks back over the longest run of catalog tokens at the end of the line.
    qsizetype runStart = words.size();
    while (runStart > 0 && isCatalogToken(words[runStart - 1]))
        --runStart;
    if (runStart == words.size())
        return std::nullopt;

    const QStringList run = words.mid(runStart);
    // A run without a number, such as "LP EP", is not a catalog number.
    const bool hasNumber = std::any_of(run.begin(), run.end(), [](const QString &word) {
        const QList<uint> characters = word.toUcs4();
        return std::any_of(characters.begin(), characters.end(),
            [](uint c) { return QChar::isNumber(char32_t(c)); });
    });
    if (!hasNumber)
        return std::nullopt;

    const QString catalogNumber = run.join(u' ');
    // Runs longer than 24 characters are rejected.
    if (characterCount(catalogNumber) > 24)
        return std::nullopt;
    return std::pair(words.mid(0, runStart).join(u' '), catalogNumber);
}

bool ReleaseQuery::isCatalogToken(QStringView word)
{
    // A token holds only numbers, upper-case letters, '-', '.' and '/': "12/3" and "LP" pass, and
    // "ABCDEFG" fails, having seven letters and no number.
    bool hasNumber = false;
    for (const char32_t c : word.toUcs4()) {
        if (QChar::isNumber(c))
            hasNumber = true;
        else if (!QChar::isUpper(c) && c != U'-' && c != U'.' && c != U'/')
            return false;
    }
    return hasNumber || characterCount(word) < 7;
}

size_t qHash(const ReleaseQuery &query, size_t seed)
{
    return qHashMulti(
        seed, query.artist, query.title, query.label, query.catalogNumber, query.text);
}

} // namespace vorla

/*
 * Reads integers and four-digit release years from text: decimalInteger checks the sign and digits
 * by hand and only then converts. Both year readers pass its result through isReleaseYear:
 * yearFromText on the text's first four characters, typedYear on the whole text with spaces and
 * tabs trimmed.
 */
#include "core/number_text.h"

#include "core/text_util.h"

#include <QString>

namespace vorla::NumberText {

std::optional<qint64> decimalInteger(QStringView text)
{
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    if (i == text.size())
        return std::nullopt;
    // Each character after the sign is checked before converting, so toLongLong's ok turns false
    // only on overflow, for example twenty nines.
    for (qsizetype j = i; j < text.size(); ++j) {
        if (text[j] < u'0' || text[j] > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

bool isReleaseYear(qint64 year)
{
    return year > 1800 && year <= 9999;
}

std::optional<int> releaseYear(std::optional<qint64> year)
{
    if (!year || !isReleaseYear(*year))
        return std::nullopt;
    return int(*year);
}

std::optional<qint64> yearFromText(QStringView text)
{
    if (text.size() < 4)
        return std::nullopt;
    // A longer number is no year, not the year its first four digits would make.
    if (text.size() > 4 && text[4] >= u'0' && text[4] <= u'9')
        return std::nullopt;
    const auto year = decimalInteger(text.first(4));
    if (year && isReleaseYear(*year))
        return year;
    return std::nullopt;
}

std::optional<int> typedYear(QStringView text)
{
    const auto year = decimalInteger(TextUtil::trimmedSpacesAndTabs(text));
    if (year && isReleaseYear(*year))
        return int(*year);
    return std::nullopt;
}

} // namespace vorla::NumberText

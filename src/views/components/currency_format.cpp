/*
 * Writes and reads prices through ICU's currency formats for the user's locale, and falls back to
 * plain text where ICU cannot help. currencyFormat opens a formatter for a three-letter code, and
 * both format and parse try it first. Otherwise format puts the code before a fixed-decimal
 * number, and parse passes the text to plainNumber, which strips an allowed currency mark and then
 * tries locale notation and C notation in turn. Either way parse turns down negative, infinite and
 * NaN results.
 */
#include "views/components/currency_format.h"

#include <QLocale>
#include <QRegularExpression>

#include <unicode/ucurr.h>
#include <unicode/unum.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace vorla::CurrencyFormat {

namespace {

struct FormatCloser
{
    // Lets FormatHandle close the ICU formatter when it goes out of scope, including on the early
    // returns in currencyFormat.
    void operator()(UNumberFormat *format) const { unum_close(format); }
};
using FormatHandle = std::unique_ptr<UNumberFormat, FormatCloser>;

const UChar *uchars(const QString &text)
{
    return reinterpret_cast<const UChar *>(text.utf16());
}

QString fromUChars(const UChar *text, int32_t length)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(text), length);
}

bool isCurrencyCode(const QString &code)
{
    // Only the shape of the code is checked: three capital letters, so "usd" or "EURO" fail and
    // are never passed to ICU.
    static const QRegularExpression pattern(QStringLiteral("^[A-Z]{3}$"));
    return pattern.match(code).hasMatch();
}

FormatHandle currencyFormat(const QString &code, Precision precision)
{
    if (!isCurrencyCode(code))
        return nullptr;
    const QByteArray locale = QLocale().name().toUtf8();
    UErrorCode status = U_ZERO_ERROR;
    // A null pattern asks ICU for the locale's own currency style; the locale is QLocale's name,
    // such as en_US.
    FormatHandle format(unum_open(UNUM_CURRENCY, nullptr, 0, locale.constData(), nullptr, &status));
    if (U_FAILURE(status))
        return nullptr;
    unum_setTextAttribute(format.get(), UNUM_CURRENCY_CODE, uchars(code), 3, &status);
    if (U_FAILURE(status))
        return nullptr;
    if (precision == Precision::wholeUnits) {
        unum_setAttribute(format.get(), UNUM_MIN_FRACTION_DIGITS, 0);
        unum_setAttribute(format.get(), UNUM_MAX_FRACTION_DIGITS, 0);
    }
    return format;
}

QString currencyName(const QString &code, UCurrNameStyle style)
{
    const QByteArray locale = QLocale().name().toUtf8();
    UErrorCode status = U_ZERO_ERROR;
    UBool isChoiceFormat = false;
    int32_t length = 0;
    const UChar *result = ucurr_getName(
        uchars(code), locale.constData(), style, &isChoiceFormat, &length, &status);
    if (U_FAILURE(status) || !result || length == 0)
        return {};
    return fromUChars(result, length);
}

QString withoutSpaces(QString text)
{
    static const QRegularExpression spaces(QStringLiteral("[ \\x{00A0}\\x{202F}]"));
    return text.remove(spaces);
}

// What may stand before or after a typed number: nothing, the code, the currency's symbol in
// the user's locale, or a currency sign with letters ("$", "US$", "R$").
bool isCurrencyMark(const QString &mark, const QString &code)
{
    const QString text = withoutSpaces(mark);
    if (text.isEmpty() || text.compare(code, Qt::CaseInsensitive) == 0)
        return true;
    if (isCurrencyCode(code)
        && (text == currencyName(code, UCURR_SYMBOL_NAME)
            || text == currencyName(code, UCURR_NARROW_SYMBOL_NAME)))
        return true;
    // Otherwise a mark made only of currency signs, letters and dots, with at least one sign,
    // passes: "US$" and "R$" do, but "US" alone does not.
    const bool signOnly = std::all_of(text.begin(), text.end(), [](QChar c) {
        return c.category() == QChar::Symbol_Currency || c.isLetter() || c == u'.';
    });
    return signOnly
        && std::any_of(text.begin(), text.end(),
            [](QChar c) { return c.category() == QChar::Symbol_Currency; });
}

std::optional<double> plainNumber(QString text, const QString &code)
{
    // A currency symbol or code may stand before or after the number, nothing inside it and
    // nothing else around it; a price has no sign.
    static const QRegularExpression shape(QStringLiteral(
        "^([^0-9.,]*)([0-9.,][0-9.,' \\x{00A0}\\x{202F}]*)([^0-9]*)$"));
    // For "US$ 1,234.5" the groups are "US$ ", "1,234.5" and "", and both outer groups must pass
    // as marks.
    const QRegularExpressionMatch match = shape.match(text);
    if (!match.hasMatch() || !isCurrencyMark(match.captured(1), code)
        || !isCurrencyMark(match.captured(3), code))
        return std::nullopt;
    text = withoutSpaces(match.captured(2));
    bool ok = false;
    // The locale's reading comes first, so in a German locale "2,50" is 2.5 and "1.234" is 1234.
    const double local = QLocale().toDouble(text, &ok);
    if (ok)
        return local;
    // A comma before the last one or two digits is a decimal point ("2,50"); other commas
    // and apostrophes group thousands.
    static const QRegularExpression decimalComma(QStringLiteral(",(\\d{1,2})$"));
    // When that reading fails, "1'234,5" becomes "1'234.5" and then "1234.5"; in "1,234" the comma
    // is read as grouping, because three digits follow it.
    text.replace(decimalComma, QStringLiteral(".\\1"));
    text.remove(u',');
    text.remove(u'\'');
    const double plain = QLocale::c().toDouble(text, &ok);
    if (ok)
        return plain;
    return std::nullopt;
}

bool isPrice(double value)
{
    // signbit also turns down -0.0, and isfinite turns down infinity and NaN.
    return std::isfinite(value) && !std::signbit(value);
}

} // namespace

QString format(double amount, const QString &code, Precision precision)
{
    if (FormatHandle format = currencyFormat(code, precision)) {
        UChar buffer[128];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length
            = unum_formatDouble(format.get(), amount, buffer, 128, nullptr, &status);
        if (U_SUCCESS(status))
            return fromUChars(buffer, length);
    }
    const int decimals = precision == Precision::wholeUnits ? 0 : 2;
    // The fallback gives, for example, "XYZ 12.50" in an English locale.
    return code + u' ' + QLocale().toString(amount, 'f', decimals);
}

std::optional<double> parse(const QString &text, const QString &code)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (FormatHandle format = currencyFormat(code, Precision::standard)) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t position = 0;
        const double value = unum_parseDouble(
            format.get(), uchars(trimmed), int32_t(trimmed.size()), &position, &status);
        // ICU must consume the whole trimmed text; a partial read such as "$12 abc" is passed on
        // to plainNumber instead.
        if (U_SUCCESS(status) && position == trimmed.size())
            return isPrice(value) ? std::optional(value) : std::nullopt;
    }
    const std::optional<double> value = plainNumber(trimmed, code);
    if (value && isPrice(*value))
        return value;
    return std::nullopt;
}

QString name(const QString &code)
{
    // Codes of the wrong shape come back unchanged, and so do codes for which ICU has no long
    // name.
    if (!isCurrencyCode(code))
        return code;
    const QString longName = currencyName(code, UCURR_LONG_NAME);
    return longName.isEmpty() ? code : longName;
}

} // namespace vorla::CurrencyFormat

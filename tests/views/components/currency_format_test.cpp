/*
 * Checks CurrencyFormat against several locales. format must write amounts the way each locale
 * writes them and keep unknown codes before the number. parse must read each standard-precision
 * result back to the same amount and accept a few other spellings. It must reject blank,
 * non-numeric, overflowing, negative or wrongly labelled text. name must give a currency's display
 * name and fall back to the code.
 */
#include "views/components/currency_format.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace vorla;

TEST(CurrencyFormat, FormatsAndReadsPricesInTheLocale)
{
    // Each row sets the default locale before formatting, so the shown string depends on that
    // locale.
    const struct
    {
        QLocale locale;
        const char *code;
        double amount;
        CurrencyFormat::Precision precision;
        const char *shown;
    } cases[] = {
        { QLocale(QLocale::English, QLocale::UnitedStates), "USD", 20.80,
            CurrencyFormat::Precision::wholeUnits, "$21" },
        { QLocale(QLocale::English, QLocale::UnitedStates), "SEK", 99.5,
            CurrencyFormat::Precision::standard, "SEK\u00A099.50" },
        { QLocale(QLocale::French, QLocale::France), "EUR", 1234.5,
            CurrencyFormat::Precision::standard, "1\u202F234,50\u00A0€" },
        // A code ICU does not know still shows, before the number.
        { QLocale(QLocale::English, QLocale::UnitedStates), "usd", 3,
            CurrencyFormat::Precision::standard, "usd 3.00" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown);
        // setDefault is process-wide, which is why the default is put back after the loop and
        // again at the end.
        QLocale::setDefault(c.locale);
        const QString shown
            = CurrencyFormat::format(c.amount, QString::fromLatin1(c.code), c.precision);
        EXPECT_EQ(shown, QString::fromUtf8(c.shown));
        // Only standard rows round-trip; whole units lose the fraction, since 20.80 shows as $21.
        if (c.precision == CurrencyFormat::Precision::standard) {
            const std::optional<double> read
                = CurrencyFormat::parse(shown, QString::fromLatin1(c.code));
            ASSERT_TRUE(read);
            EXPECT_DOUBLE_EQ(*read, c.amount);
        }
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(CurrencyFormat::parse(QStringLiteral("   "), QStringLiteral("USD")), std::nullopt);
    EXPECT_EQ(CurrencyFormat::parse(QStringLiteral("abc"), QStringLiteral("USD")), std::nullopt);
    // 1e400 is beyond the range of a double and must be refused rather than read as infinity.
    EXPECT_EQ(CurrencyFormat::parse(QStringLiteral("1e400"), QStringLiteral("USD")), std::nullopt);
    EXPECT_EQ(CurrencyFormat::parse(QStringLiteral("12ab34"), QStringLiteral("USD")), std::nullopt);
    EXPECT_EQ(CurrencyFormat::parse(QStringLiteral("US$ 8"), QStringLiteral("USD")), 8);
    // These expectations read a comma followed by two digits as a decimal point and one followed
    // by three digits as grouping.
    EXPECT_EQ(CurrencyFormat::parse(QStringLiteral("2,50"), QStringLiteral("USD")), 2.5);
    EXPECT_EQ(CurrencyFormat::parse(QStringLiteral("1,234"), QStringLiteral("USD")), 1234);
    EXPECT_EQ(CurrencyFormat::parse(QStringLiteral("3.5 USD"), QStringLiteral("USD")), 3.5);
    EXPECT_EQ(CurrencyFormat::parse(QStringLiteral("$3"), QStringLiteral("USD")), 3);
    // Nothing but the currency may stand around the number, and a price is zero or more.
    EXPECT_EQ(CurrencyFormat::parse(QStringLiteral("12abc"), QStringLiteral("USD")), std::nullopt);
    EXPECT_EQ(CurrencyFormat::parse(QStringLiteral("abc12"), QStringLiteral("USD")), std::nullopt);
    EXPECT_EQ(CurrencyFormat::parse(QStringLiteral("12 EUR"), QStringLiteral("USD")), std::nullopt);
    EXPECT_EQ(CurrencyFormat::parse(QStringLiteral("-3.5 USD"), QStringLiteral("USD")), std::nullopt);
    EXPECT_EQ(CurrencyFormat::parse(QStringLiteral("-$3.50"), QStringLiteral("USD")), std::nullopt);
    EXPECT_EQ(CurrencyFormat::parse(QStringLiteral("-0"), QStringLiteral("USD")), std::nullopt);
    EXPECT_EQ(CurrencyFormat::parse(QStringLiteral("0"), QStringLiteral("USD")), 0);
    EXPECT_EQ(CurrencyFormat::name(QStringLiteral("JPY")), QStringLiteral("Japanese Yen"));
    // An unknown code is its own name.
    EXPECT_EQ(CurrencyFormat::name(QStringLiteral("XQZ")), QStringLiteral("XQZ"));
    QLocale::setDefault(QLocale::system());
}

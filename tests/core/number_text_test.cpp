#include "core/number_text.h"

#include <QString>

#include <gtest/gtest.h>

#include <limits>
#include <optional>

using namespace vorla;

// One rule for a release year, whether it is typed into the editor, read from a collection
// file or from a web service's date.
TEST(NumberText, ReleaseYears)
{
    const struct {
        const char *text;
        std::optional<int> typed; // typed into a year field
        std::optional<qint64> fromDate; // the year a date starts with
    } cases[] = {
        { "1977", 1977, 1977 },
        { " 1977\t", 1977, std::nullopt },
        { "1801", 1801, 1801 },
        { "9999", 9999, 9999 },
        { "2024-05-01", std::nullopt, 2024 },
        { "1800", std::nullopt, std::nullopt },
        { "97", std::nullopt, std::nullopt },
        { "197", std::nullopt, std::nullopt },
        { "0097", std::nullopt, std::nullopt },
        { "0000", std::nullopt, std::nullopt },
        { "-1977", std::nullopt, std::nullopt },
        { "10000", std::nullopt, std::nullopt },
        // A longer number is no year, not the year of its first four digits.
        { "2147483647", std::nullopt, std::nullopt },
        { "19770", std::nullopt, std::nullopt },
        { "1977.0", std::nullopt, 1977 },
        { "19xx", std::nullopt, std::nullopt },
        { "c. 1980", std::nullopt, std::nullopt },
        { "", std::nullopt, std::nullopt },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(NumberText::typedYear(text), c.typed);
        EXPECT_EQ(NumberText::yearFromText(text), c.fromDate);
    }
    EXPECT_FALSE(NumberText::isReleaseYear(97));
    EXPECT_FALSE(NumberText::isReleaseYear(1800));
    EXPECT_TRUE(NumberText::isReleaseYear(1801));
    EXPECT_TRUE(NumberText::isReleaseYear(9999));
    EXPECT_FALSE(NumberText::isReleaseYear(10000));
    EXPECT_EQ(NumberText::releaseYear(1977), 1977);
    EXPECT_EQ(NumberText::releaseYear(2147483647), std::nullopt);
    EXPECT_EQ(NumberText::releaseYear(std::numeric_limits<qint64>::max()), std::nullopt);
    EXPECT_EQ(NumberText::releaseYear(std::nullopt), std::nullopt);
}

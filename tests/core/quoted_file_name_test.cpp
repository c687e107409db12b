#include "core/quoted_file_name.h"

#include <gtest/gtest.h>

using namespace vorla;

TEST(QuotedFileName, QuotesAndEscapesWhatWouldDriveATerminal)
{
    const struct {
        QString name;
        QString expected;
    } cases[] = {
        {QStringLiteral("cover.jpg"), QStringLiteral("\u201Ccover.jpg\u201D")},
        {QStringLiteral("Caf\u00e9 \u6771\u4eac.png"), QStringLiteral("\u201CCaf\u00e9 \u6771\u4eac.png\u201D")},
        {QStringLiteral("a\nb\tc\rd"), QStringLiteral("\u201Ca\\nb\\tc\\rd\u201D")},
        {QStringLiteral("\x1b[31mred"), QStringLiteral("\u201C\\u{1b}[31mred\u201D")},
        {QStringLiteral("x\u202Egnp.exe"), QStringLiteral("\u201Cx\\u{202e}gnp.exe\u201D")},
        {QString(), QStringLiteral("\u201C\u201D")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(quotedFileName(c.name), c.expected);
    }
}

/*
 * Checks the TextUtil helpers that clean outside text: artist names, trimming, Unicode's
 * Alphabetic property and control characters. It also checks the order-keeping uniqued and
 * ReleaseCandidate's identity and equality.
 */
#include "services/release_candidate.h"
#include "core/text_util.h"

#include "support/answer_texts.h"

#include <QMap>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace vorla;

TEST(TextUtil, CleanArtistName)
{
    // Only the last number in parentheses goes, with or without a space before it, along with the
    // whitespace around the name. A number inside the name, a word in parentheses or an earlier
    // suffix stays, and a name that was only the suffix becomes empty.
    const struct { const char *name; const char *expected; } cases[] = {
        {"Artist (2)", "Artist"},
        {"Artist(12)", "Artist"},
        {"The (1) Band", "The (1) Band"},
        {"Artist (Live)", "Artist (Live)"},
        {" (3)", ""},
        {" Artist \t", "Artist"},
        {"Artist (2) (3)", "Artist (2)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextUtil::cleanArtistName(QString::fromUtf8(c.name)), QString::fromUtf8(c.expected));
    }
}

TEST(TextUtil, Trimming)
{
    // Spaces, tabs and no-break spaces are trimmed but line feeds are not; the wider trim below
    // also takes CR and LF.
    EXPECT_EQ(TextUtil::trimmedSpacesAndTabs(u" \t\u00a0x y\t "), QStringLiteral("x y"));
    EXPECT_EQ(TextUtil::trimmedSpacesAndTabs(u"\nx\n"), QStringLiteral("\nx\n"));
    EXPECT_EQ(TextUtil::trimmedSpacesAndTabs(u" \t "), QString());
    EXPECT_EQ(TextUtil::trimmedWhitespaceAndNewlines(u"\r\n x \n"), QStringLiteral("x"));
}

TEST(TextUtil, AlphabeticIsUnicodesPropertyNotOnlyLetters)
{
    // Roman numeral one is a number and the vowel signs are marks in Unicode's categories, yet all
    // of them are Alphabetic.
    for (char32_t c : { U'a', U'\u00DF', U'\u0917', U'\u2160', // a letter number: Roman one
             U'\u093E', U'\u0940', U'\u09BE' }) { // spacing vowel signs
        SCOPED_TRACE(int(c));
        EXPECT_TRUE(TextUtil::isAlphabetic(c));
    }
    // Digits, a fraction, a space, punctuation, and the nonspacing combining acute and virama are
    // not.
    for (char32_t c : { U'1', U'\u00BD', U' ', U'-', U'&', U'\u0301', U'\u094D' }) { // virama
        SCOPED_TRACE(int(c));
        EXPECT_FALSE(TextUtil::isAlphabetic(c));
    }
}

TEST(TextUtil, Uniqued)
{
    EXPECT_TRUE(uniqued(QStringList()).isEmpty());
    const QStringList letters{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a"),
                              QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("A")};
    // The first of each repeat keeps its place, and comparison is case-sensitive, so "A" and "a"
    // both remain.
    EXPECT_EQ(uniqued(letters), (QStringList{QStringLiteral("a"), QStringLiteral("b"),
                                             QStringLiteral("c"), QStringLiteral("A")}));
    // "é" precomposed and as e + combining accent are one text.
    EXPECT_EQ(uniqued(QStringList{QStringLiteral("\u00e9"), QStringLiteral("e\u0301")}).size(), 1);
    // Ints work too, and so do maps, two of which count as one only with the same keys and values.
    EXPECT_EQ(uniqued(QList<int>{3, 1, 3, 2, 1}), (QList<int>{3, 1, 2}));
    using Params = QMap<QString, QString>;
    const QList<Params> params{{{QStringLiteral("q"), QStringLiteral("x")}},
                               {{QStringLiteral("q"), QStringLiteral("x")}},
                               {{QStringLiteral("q"), QStringLiteral("y")}}};
    EXPECT_EQ(uniqued(params).size(), 2);
}

TEST(TextUtil, PrintableReplacesControlCharactersButLineFeedAndTab)
{
    // Each control character becomes one U+FFFD. An escape sequence loses its escape but keeps its
    // visible rest; NUL, BEL, BS, DEL and CR are replaced, while tab and line feed stay.
    const QChar replaced = QChar::ReplacementCharacter;
    const struct {
        QString text;
        QString expected;
    } cases[] = {
        {QStringLiteral("plain \u00e9 \u4e2d\u6587 \U0001F3B5"),
            QStringLiteral("plain \u00e9 \u4e2d\u6587 \U0001F3B5")},
        {QStringLiteral("a\tb\nc"), QStringLiteral("a\tb\nc")},
        {QStringLiteral("\x1b[31mred\x1b[0m"),
            replaced + QStringLiteral("[31mred") + replaced + QStringLiteral("[0m")},
        {QStringLiteral("over\rwrite"), QStringLiteral("over") + replaced + QStringLiteral("write")},
        {QString(QChar(0)) + QStringLiteral("\x07\x08\x7f"), QString(4, replaced)},
        // C1: a single-character CSI and the end of the range; U+00A0 is no control.
        {QStringLiteral("\u009b2J\u009f\u00a0"),
            replaced + QStringLiteral("2J") + replaced + QStringLiteral("\u00a0")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(TextUtil::printable(c.text), c.expected);
    }
}

TEST(ReleaseCandidate, IdentityAndEquality)
{
    ReleaseCandidate a;
    a.source = MetadataSource::musicBrainz;
    a.sourceID = QStringLiteral("0b3a6f4e-4c7b-4bd0-9f6a-1c2d3e4f5a6b");
    // The id joins the source's raw name and its ID with a colon.
    EXPECT_EQ(a.id(), QStringLiteral("musicBrainz:0b3a6f4e-4c7b-4bd0-9f6a-1c2d3e4f5a6b"));
    ReleaseCandidate b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.owners = 3;
    EXPECT_NE(a, b);
    EXPECT_EQ(a.id(), b.id());
    // owners takes part in equality and hashing but not in id, so b differs from a and uniqued
    // keeps two of the three.
    EXPECT_EQ(uniqued(QList<ReleaseCandidate>{a, b, a}).size(), 2);

    // Raw values match case-sensitively, so "MusicBrainz" gives no source.
    EXPECT_EQ(metadataSourceFromRawValue(u"discogs"), MetadataSource::discogs);
    EXPECT_EQ(metadataSourceFromRawValue(u"musicBrainz"), MetadataSource::musicBrainz);
    EXPECT_EQ(metadataSourceFromRawValue(u"MusicBrainz"), std::nullopt);
}

TEST(TextUtil, WithoutControlCharactersKeepsLineBreaksOnlyInNotes)
{
    for (const auto &c : test::controlTextCases()) {
        SCOPED_TRACE(c.given.toStdString());
        // By default the text becomes a single line, while Lines::several keeps the line breaks
        // that notes need; each case gives both results.
        EXPECT_EQ(TextUtil::withoutControlCharacters(c.given), c.oneLine);
        EXPECT_EQ(TextUtil::withoutControlCharacters(c.given, TextUtil::Lines::several), c.notes);
    }
    // Runs of breaks are one space; spaces of the text itself stay.
    EXPECT_EQ(TextUtil::withoutControlCharacters(u"a\r\n\r\n\tb \n"_s), u"a b "_s);
    // A text with nothing to drop is shared, not copied.
    const QString clean = QString::fromUtf8("Harbour Songs");
    EXPECT_TRUE(TextUtil::withoutControlCharacters(clean).isSharedWith(clean));
}

/*
 * Checks, outside any search, the static functions that PhotoMatcher's matching rests on. Word
 * cutting and edit distance feed each candidate's Score: title, artist and coverage shares, plus
 * catalog-number and certainty flags. Score's ordering puts certain candidates first when a pool
 * is ranked. The top of a ranked pool is then tested for rivals, and a tracklist can confirm a
 * candidate on its own. Each test is a table of cases or a small pool traced against
 * spineEvidence.
 */
#include "scanner/photo_matcher.h"

#include "scanner/photo_matcher_fixtures.h"
#include "support/scripted_sources.h"

#include <gtest/gtest.h>

using namespace vorla;
using vorla::test::candidate;
using vorla::test::sourceIDs;
using vorla::test::spineEvidence;
using vorla::test::u8;

TEST(PhotoMatcherScore, SignificantTokensDropNoiseUnlessNothingIsLeft)
{
    // Noise words are dropped: articles, "of", "album", "records", the "(2)" suffix, side letters,
    // and a speed together with its "RPM". When nothing else remains, as in "The Records" and
    // "Side B", every word is kept. Accents fold ("Lúa" becomes "lua"), "&" yields no word, and a
    // number not beside "RPM", as in "Route 45", stays.
    const struct
    {
        const char *text;
        QStringList expected;
    } cases[] = {
        { "The Records", { u8("the"), u8("records") } },
        { "Low Harbour (2)", { u8("low"), u8("harbour") } },
        { "The Album of the Tides", { u8("tides") } },
        { "", {} },
        { "Ana Lúa & The Tides", { u8("ana"), u8("lua"), u8("tides") } },
        // Side and speed markings carry no identity either.
        { "78 RPM Blues", { u8("blues") } },
        { "Side B Sessions", { u8("sessions") } },
        { "Side B", { u8("side"), u8("b") } },
        { "Route 45", { u8("route"), u8("45") } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PhotoMatcher::significantTokens(u8(c.text)), c.expected);
    }
}

TEST(PhotoMatcherScore, PlainTextIsCutLikeAnyOther)
{
    // An en dash sends the same words through the Unicode path.
    for (const char *text : { "Ana Lua & The Tides", "LOW HARBOUR (2)", "abc-1234/x_y", "",
             "Side A: 1. Northbound, 2. Lanterns", "&&", "R&B" }) {
        SCOPED_TRACE(text);
        // The dash itself adds no token, so any difference here could only come from the two paths
        // cutting the same words differently.
        EXPECT_EQ(PhotoMatcher::tokens(u8(text)), PhotoMatcher::tokens(u8(text) + u8("–")));
    }
}

TEST(PhotoMatcherScore, EditDistanceCountsCharacters)
{
    // Counts are plain insertions, deletions and substitutions over whole characters. "kitten" to
    // "sitting" is 3, and the swap in "meridain" costs 2 because there is no transposition step. A
    // four-byte character counts as one. A base letter with a separate accent mark is one
    // character that differs from the bare letter, and composed and decomposed spellings compare
    // equal. Both argument orders are checked, so the distance must be symmetric.
    const struct
    {
        const char *a;
        const char *b;
        int expected;
    } cases[] = {
        { "", "", 0 },
        { "", "abc", 3 },
        { "harbour", "", 7 },
        { "kitten", "sitting", 3 },
        { "meridain", "meridian", 2 },
        { "harbor", "harbour", 1 },
        // An accent written as its own mark is part of one character.
        { "cafe\xCC\x81", "cafe", 1 },
        { "\xF0\x9F\x8E\xB5x", "x", 1 },
        // Composed first, as tokens() gives its words: "é" in one code point or two is one
        // and the same character.
        { "caf\xC3\xA9", "cafe\xCC\x81", 0 },
        { "Lu\xCC\x81" "a", "L\xC3\xBA" "a", 0 },
        { "caf\xC3\xA9s", "cafe\xCC\x81", 1 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(PhotoMatcher::editDistance(u8(c.a), u8(c.b)), c.expected);
        EXPECT_EQ(PhotoMatcher::editDistance(u8(c.b), u8(c.a)), c.expected);
    }
}

// The title share shows whether a title word is found in the evidence's text.
TEST(PhotoMatcherScore, WordsAreFoundTolerantlyOrInsideTheJoinedText)
{
    // Each title is a single word, so the title share is 0 or 1. The cases fit a tolerance that
    // grows with length: none at 4 characters, one edit around 6 to 8, and two at 10. A substring
    // rule for words of four letters or more finds the word even when it is glued to a neighbour
    // or split by a space.
    const struct
    {
        const char *titleWord;
        const char *evidenceLine;
        double expected;
    } cases[] = {
        { "raod", "road", 0 }, // 4 characters must be equal
        { "harbor", "harbour", 1 }, // one edit within 8 characters
        { "lanterns", "lantern", 1 },
        { "meridain", "meridian", 0 }, // a swap is two edits
        { "northbund", "northbound", 1 }, // 10 characters allow two
        { "harbour", "low harbour", 1 },
        { "harbour", "lowharbour", 1 }, // glued to its neighbour
        { "harbour", "har bour", 1 }, // split in two
        { "sea", "seaside", 0 }, // too short for the substring rule
        { "tide", "tidewater", 1 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.titleWord);
        const auto s = PhotoMatcher::score(candidate(u8("1"), u8("Nobody"), u8(c.titleWord)),
            spineEvidence({ u8(c.evidenceLine) }));
        EXPECT_DOUBLE_EQ(s.title, c.expected);
    }
}

TEST(PhotoMatcherScore, EmptyWordListsScoreNothing)
{
    // With no title or artist words, both shares come out 0 and the candidate is not certain, even
    // though the evidence has words.
    const auto s = PhotoMatcher::score(
        candidate(u8("1"), u8(""), u8("")), spineEvidence({ u8("Low Harbour"), u8("Ana Lua") }));
    EXPECT_EQ(s.title, 0);
    EXPECT_EQ(s.artist, 0);
    EXPECT_FALSE(s.certain);
}

TEST(PhotoMatcherScore, VariousArtistsTakeTheTitleShare)
{
    for (const char *artist : { "Various Artists", "Various", "VARIOUS" }) {
        SCOPED_TRACE(artist);
        // A various-artists name, in any case and with or without "Artists", takes the title's
        // share as its artist share. A title read in full is then enough for certainty.
        const auto s = PhotoMatcher::score(candidate(u8("1"), u8(artist), u8("Harbour Songs")),
            spineEvidence({ u8("HARBOUR SONGS") }));
        EXPECT_EQ(s.title, 1);
        EXPECT_EQ(s.artist, 1);
        EXPECT_TRUE(s.certain);
    }
}

TEST(PhotoMatcherScore, CatalogNumbersCompareByLettersAndNumbers)
{
    const PhotoEvidence e = spineEvidence({ u8("Low Harbour"), u8("ABC-1234") });
    // Catalog numbers match on letters and digits, ignoring case, spaces and dashes. One digit off
    // fails, and an empty candidate number never matches.
    EXPECT_TRUE(
        PhotoMatcher::score(candidate(u8("1"), u8("X"), u8("Y"), u8("abc 1234")), e).catalogNumber);
    EXPECT_FALSE(
        PhotoMatcher::score(candidate(u8("1"), u8("X"), u8("Y"), u8("ABC-1235")), e).catalogNumber);
    EXPECT_FALSE(
        PhotoMatcher::score(candidate(u8("1"), u8("X"), u8("Y"), u8("")), e).catalogNumber);
}

TEST(PhotoMatcherScore, CoverageIsTheShareOfTheEvidenceWordsInTheCandidate)
{
    // Own words: low, harbour, ana, lua, b7 ("the", "a" and one-letter words do not count).
    const PhotoEvidence e = spineEvidence({ u8("The Low Harbour"), u8("Ana Lua a x b7") });
    // The candidate's words are ana, lua, low and harbor. "harbor" matches "harbour" within one
    // edit and "Lúa" folds to "lua", so four of the five own words are covered and only b7 is
    // missed.
    const auto s = PhotoMatcher::score(candidate(u8("1"), u8("Ana Lúa"), u8("Low Harbor")), e);
    EXPECT_DOUBLE_EQ(s.coverage, 4.0 / 5.0);
    EXPECT_DOUBLE_EQ(s.sum(), s.artist + s.title + s.coverage);
    // Evidence with no words gives a coverage of 0.
    const auto none = PhotoMatcher::score(candidate(u8("1"), u8("A"), u8("B")), spineEvidence({}));
    EXPECT_EQ(none.coverage, 0);
}

// "45" beside "RPM" is no word of the record's own.
TEST(PhotoMatcherScore, SpeedMarkingsAreNoOwnWordsOfTheEvidence)
{
    const auto c = candidate(u8("1"), u8("Ana Lua"), u8("Low Harbour"));
    // The words "side", "a", "45" and "rpm" count as none of the evidence's own words, so the
    // candidate's four words cover everything.
    EXPECT_DOUBLE_EQ(PhotoMatcher::score(c,
                         spineEvidence({ u8("Low Harbour"), u8("Ana Lua"), u8("SIDE A 45 RPM") }))
                         .coverage,
        1.0);
    // Printed "45" above "RPM" on the label: beside it all the same.
    EXPECT_DOUBLE_EQ(
        PhotoMatcher::score(c, spineEvidence({ u8("Low Harbour 45"), u8("RPM Ana Lua") }))
            .coverage,
        1.0);
    // A number that is no speed is the evidence's own word.
    EXPECT_DOUBLE_EQ(
        PhotoMatcher::score(c, spineEvidence({ u8("Low Harbour 46"), u8("Ana Lua") })).coverage,
        4.0 / 5.0);
}

TEST(PhotoMatcherScore, CertainRule)
{
    // Worked cases. 3 of 4 title words and 3 of 4 artist words are certain. Half the title (1 of
    // 2) is certain when the catalog number also matches, but 2 of 5 of each with the number is
    // not. A matching barcode alone is certain, and the read "05012345678901" matches the
    // candidate's 13 digits despite its leading zero. A barcode with an empty title is not
    // certain, nor is a full title whose artist was not read.
    const struct
    {
        const char *name;
        const char *artist;
        const char *title;
        const char *catalogNumber;
        const char *barcode;
        QStringList lines;
        QStringList barcodes;
        bool certain;
    } cases[] = {
        { "three quarters of both", "Echo Foxtrot Golf Hotel", "Alpha Bravo Charlie Delta", "", "",
            { u8("alpha bravo charlie"), u8("echo foxtrot golf") }, {}, true },
        { "half the title and the catalog number", "Nobody", "Alpha Bravo", "ABC-1234", "",
            { u8("alpha"), u8("ABC-1234") }, {}, true },
        { "two fifths and the catalog number", "Echo Foxtrot Golf Hotel India",
            "Alpha Bravo Charlie Delta Kilo", "ABC-1234", "",
            { u8("alpha bravo echo foxtrot"), u8("ABC-1234") }, {}, false },
        { "the barcode alone", "Nobody", "Harbour Songs", "", "5012345678901", {},
            { u8("05012345678901") }, true },
        { "a barcode but no usable title", "Nobody", "", "", "5012345678901", { u8("nobody") },
            { u8("5012345678901") }, false },
        { "a title read in full but no artist", "Echo Foxtrot", "Alpha Bravo", "", "",
            { u8("alpha bravo") }, {}, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto s = PhotoMatcher::score(
            candidate(u8("1"), u8(c.artist), u8(c.title), u8(c.catalogNumber), u8(c.barcode)),
            spineEvidence(c.lines, c.barcodes));
        EXPECT_EQ(s.certain, c.certain);
    }
}

TEST(PhotoMatcherScore, CertainScoresRankAboveUncertainOnes)
{
    // A certain score outranks any uncertain one, whatever the shares: certain with 0.5 beats
    // uncertain shares summing to 3.0. Among equal shares, a catalog-number match ranks higher,
    // and == looks at that flag too.
    PhotoMatcher::Score certainLow;
    certainLow.certain = true;
    certainLow.title = 0.5;
    PhotoMatcher::Score uncertainHigh;
    uncertainHigh.title = 1;
    uncertainHigh.artist = 1;
    uncertainHigh.coverage = 1;
    EXPECT_TRUE(uncertainHigh < certainLow);
    EXPECT_FALSE(certainLow < uncertainHigh);
    PhotoMatcher::Score other = uncertainHigh;
    other.catalogNumber = true;
    EXPECT_TRUE(uncertainHigh < other);
    EXPECT_FALSE(other == uncertainHigh);
}

TEST(PhotoMatcherScore, RankIsStableAndPutsCertainFirst)
{
    const PhotoEvidence e = spineEvidence({ u8("Low Harbour"), u8("Ana Lua"), u8("Tides") });
    const QList<ReleaseCandidate> pool = {
        candidate(u8("1"), u8("Someone"), u8("Tides")), // uncertain
        candidate(u8("2"), u8("Someone Else"), u8("Tides")), // uncertain, same sum
        candidate(u8("3"), u8("Ana Lua"), u8("Low Harbour")), // certain
        candidate(u8("4"), u8("Nobody"), u8("Nothing")), // nothing
    };
    // Candidates 1 and 2 score the same sum, from "Tides" alone, so rank keeps their input order.
    // Certain candidate 3 goes first, and candidate 4, which matches nothing, goes last.
    EXPECT_EQ(PhotoMatcher::score(pool[0], e).sum(), PhotoMatcher::score(pool[1], e).sum());
    EXPECT_EQ(sourceIDs(PhotoMatcher::rank(pool, e)),
        (QStringList { u8("3"), u8("1"), u8("2"), u8("4") }));
    EXPECT_TRUE(PhotoMatcher::rank({}, e).isEmpty());
}

TEST(PhotoMatcherScore, PressingsOfOneReleaseAreNotAmbiguous)
{
    const PhotoEvidence e = spineEvidence({ u8("Low Harbour"), u8("Ana Lua") });
    const auto first = candidate(u8("1"), u8("Ana Lua"), u8("Low Harbour"));
    const auto pressing = candidate(u8("2"), u8("ANA LUA"), u8("Low Harbour"));
    const auto other = candidate(u8("3"), u8("Ana Lua"), u8("Harbour Low"));
    // A pressing whose artist differs only in case is the same release and no rival. "Harbour
    // Low", with the same words reordered, is a rival. A lone certain candidate stands alone, and
    // an empty list does not.
    EXPECT_TRUE(PhotoMatcher::isUnambiguouslyCertain({ first, pressing }, e));
    EXPECT_FALSE(PhotoMatcher::isUnambiguouslyCertain({ first, other }, e));
    EXPECT_TRUE(PhotoMatcher::isUnambiguouslyCertain({ first }, e));
    EXPECT_FALSE(PhotoMatcher::isUnambiguouslyCertain({}, e));
    // An uncertain first candidate is never unambiguous.
    EXPECT_FALSE(PhotoMatcher::isUnambiguouslyCertain(
        { candidate(u8("4"), u8("Nobody"), u8("Harbour")), first }, e));
}

TEST(PhotoMatcherScore, RivalsWithinOneHundredthAreAmbiguous)
{
    // Two different releases, both certain; the first one's label holds one more of the
    // evidence's own words, so its coverage is one word higher.
    const struct
    {
        int ownWords;
        bool unambiguous;
    } cases[] = { { 200, false }, { 50, true } }; // sums differ by 0.005 and 0.02
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ownWords);
        QStringList filler;
        for (int i = 0; i < c.ownWords - 4; ++i)
            filler.append(QStringLiteral("qz%1").arg(i));
        const PhotoEvidence e
            = spineEvidence({ u8("Low Harbour"), u8("Ana Lua"), filler.join(u' ') });
        auto first = candidate(u8("1"), u8("Ana Lua"), u8("Low Harbour"));
        first.label = u8("qz0");
        const auto rival = candidate(u8("2"), u8("Ana Lua"), u8("Harbour Low"));
        const double difference
            = PhotoMatcher::score(first, e).sum() - PhotoMatcher::score(rival, e).sum();
        EXPECT_NEAR(difference, 1.0 / c.ownWords, 1e-9);
        EXPECT_EQ(PhotoMatcher::isUnambiguouslyCertain({ first, rival }, e), c.unambiguous);
    }
}

TEST(PhotoMatcherScore, SharedBarcodeDoesNotPickAPressing)
{
    const PhotoEvidence e = spineEvidence({ u8("ABC-1234") }, { u8("5012345678901") });
    const auto first
        = candidate(u8("1"), u8("Ana Lua"), u8("Low Harbour"), u8("ABC-1234"), u8("5012345678901"));
    const auto second
        = candidate(u8("2"), u8("Ana Lua"), u8("Low Harbour"), u8("ABC-9999"), u8("5012345678901"));
    const auto sameNumber
        = candidate(u8("3"), u8("Ana Lua"), u8("Low Harbour"), u8("ABC 1234"), u8("5012345678901"));
    const auto elsewhere
        = candidate(u8("4"), u8("Ana Lua"), u8("Low Harbour"), u8(""), u8("5099999999999"));
    // Only the catalog number read on the photo tells the pressings apart.
    EXPECT_TRUE(PhotoMatcher::isUnambiguouslyCertain({ first, second }, e));
    // Candidate 3's "ABC 1234" normalises to the same number as the first's, so the read number no
    // longer separates them.
    EXPECT_FALSE(PhotoMatcher::isUnambiguouslyCertain({ first, sameNumber }, e));
    // With no catalog number read, two pressings sharing the scanned barcode cannot be told apart.
    EXPECT_FALSE(PhotoMatcher::isUnambiguouslyCertain(
        { second,
            candidate(u8("5"), u8("Ana Lua"), u8("Low Harbour"), u8(""), u8("5012345678901")) },
        spineEvidence({}, { u8("5012345678901") })));
    // Candidate 4's barcode differs from the scanned one and the evidence has no title words, so
    // it is no rival for the first.
    EXPECT_TRUE(PhotoMatcher::isUnambiguouslyCertain({ first, elsewhere }, e));
}

TEST(PhotoMatcherScore, TracklistConfirmsWithEnoughTitlesReadInFull)
{
    const PhotoEvidence e = spineEvidence(
        { u8("Low Harbour"), u8("Ana Lua"), u8("SIDE A 1. Northbound 2. Lanterns") });
    // Titles are looked up across all lines, so "Low Harbour" from the title line counts. The
    // cases fit a rule of at least two titles read in full and at least half of the titled tracks:
    // two of four confirm, but two of five do not. A partly read title ("Northbound Again") does
    // not count, and tracks titled "" or "-" are left out of the count.
    const struct
    {
        const char *name;
        QStringList titles;
        bool confirmed;
    } cases[] = {
        { "three read", { u8("Low Harbour"), u8("Northbound"), u8("Lanterns") }, true },
        { "two of four", { u8("Northbound"), u8("Lanterns"), u8("Gulls"), u8("Ferries") }, true },
        { "two of five",
            { u8("Northbound"), u8("Lanterns"), u8("Gulls"), u8("Ferries"), u8("Tides") }, false },
        { "one only", { u8("Northbound") }, false },
        { "half a title", { u8("Northbound Again"), u8("Lanterns"), u8("Gulls") }, false },
        { "untitled tracks left out",
            { u8("Northbound"), u8("Lanterns"), u8(""), u8("-"), u8("Gulls"), u8("Ferries") },
            true },
        { "no titles", { u8(""), u8("") }, false },
        { "no tracks", {}, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PhotoMatcher::tracklistConfirms(vorla::test::titled(c.titles), e), c.confirmed);
    }
}

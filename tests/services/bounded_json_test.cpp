#include "services/bounded_json.h"
#include "services/json_reader.h"

#include "core/error.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <string>

using namespace Qt::StringLiterals;

using namespace vorla;
using json::Limits;
using json::parseBounded;

namespace {

std::string failure(const QByteArray &bytes, const Limits &limits = Limits())
{
    try {
        parseBounded(bytes, limits);
    } catch (const DecodingError &error) {
        return error.what();
    }
    return {};
}

} // namespace

TEST(BoundedJson, ReadsWhatQtReads)
{
    const QJsonObject o = parseBounded(
        R"( {"a": "x\"\\\/\b\f\n\r\t\u00e1\ud83c\udfb5", "n": -12, "big": 9007199254740993,
             "f": 2.5e1, "t": true, "no": false, "z": null, "list": [1, [], {}],
             "dup": 1, "dup": 2, "": {"k": []}} )",
        Limits());
    EXPECT_EQ(o.value(u"a"_s).toString(), u"x\"\\/\b\f\n\r\t\u00e1\U0001F3B5"_s);
    EXPECT_EQ(o.value(u"n"_s).toInteger(), -12);
    // Integers stay exact beyond a double's 53 bits.
    EXPECT_EQ(o.value(u"big"_s).toInteger(), 9007199254740993LL);
    EXPECT_EQ(o.value(u"f"_s).toDouble(), 25.0);
    EXPECT_TRUE(o.value(u"t"_s).toBool());
    EXPECT_TRUE(o.value(u"no"_s).isBool());
    EXPECT_TRUE(o.value(u"z"_s).isNull());
    EXPECT_EQ(o.value(u"list"_s).toArray().size(), 3);
    EXPECT_EQ(o.value(u"dup"_s).toInteger(), 2); // the last of a repeated name
    EXPECT_TRUE(o.value(QString()).toObject().value(u"k"_s).isArray());
}

TEST(BoundedJson, KeepsTheFirstEntriesOfAListAndChecksTheRest)
{
    Limits limits;
    limits.maxListSize = 3;
    limits.listSizes.insert(u"results"_s, 2);
    const QJsonObject o = parseBounded(
        R"({"results": [{"id": 1}, {"id": 2}, {"id": 3}, {"id": [4, {"x": "\u0041"}]}],
            "other": [1, 2, 3, 4, 5], "deep": [[1, 2, 3, 4]]})",
        limits);
    const QJsonArray results = o.value(u"results"_s).toArray();
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results.at(1).toObject().value(u"id"_s).toInteger(), 2);
    EXPECT_EQ(o.value(u"other"_s).toArray().size(), 3);
    // A list inside a list is bounded by the name of the member that holds them.
    EXPECT_EQ(o.value(u"deep"_s).toArray().at(0).toArray().size(), 3);

    // What lies beyond the bound is not kept, yet a fault in it still fails the answer.
    const struct
    {
        const char *json;
        const char *problem;
    } broken[] = {
        { R"({"results": [{"id": 1}, {"id": 2}, {"id": 3,}]})", "not valid JSON" },
        { R"({"results": [{"id": 1}, {"id": 2}, {"id": "\x"}]})", "illegal escape" },
        { R"({"results": [{"id": 1}, {"id": 2}, {"id": 3})", "not valid JSON" },
        { R"({"results": [{"id": 1}, {"id": 2}, {"id": 01}]})", "not valid JSON" },
        { R"({"results": [{"id": 1}, {"id": 2}, "tab	inside"]})", "control character" },
    };
    for (const auto &c : broken) {
        SCOPED_TRACE(c.json);
        EXPECT_NE(failure(c.json, limits).find(c.problem), std::string::npos)
            << failure(c.json, limits);
    }
}

TEST(BoundedJson, CutsLongTextsWithoutSplittingACharacter)
{
    Limits limits;
    limits.maxTextLength = 5;
    const QByteArray answer = R"({"plain": "abcdefgh", "music": "abcd\ud83c\udfb5", "raw": "abcd)"
                              "\xF0\x9F\x8E\xB5"
                              R"(", "esc": "\u00e1\u00e1\u00e1\u00e1\u00e1\u00e1\u00e1",)"
                              R"("w": "abcde", "wm": "abc\ud83c\udfb5",)"
                              R"("longNameIsCutToo": 1})";
    const json::Object o = json::parse(answer, limits);
    EXPECT_EQ(o.text(u"plain"_s), u"abcde"_s);
    // The fifth unit would be half of the note sign: the cut falls before it.
    EXPECT_EQ(o.text(u"music"_s), u"abcd"_s);
    EXPECT_EQ(o.text(u"raw"_s), u"abcd"_s);
    EXPECT_EQ(o.text(u"esc"_s), u"ááááá"_s);
    EXPECT_EQ(o.integer(u"longNam"_s), 1);

    // A cut text is known as cut, however its cut falls; a text of the bound is whole.
    for (const char *cut : { "plain", "music", "raw", "esc" }) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(o.wholeText(QString::fromLatin1(cut)), std::nullopt);
        EXPECT_GT(parseBounded(answer, limits).value(QString::fromLatin1(cut)).toString().size(),
            limits.maxTextLength);
    }
    EXPECT_EQ(o.wholeText(u"w"_s), u"abcde"_s);
    EXPECT_EQ(o.optionalWholeText(u"wm"_s), u"abc🎵"_s);
    EXPECT_EQ(o.optionalWholeText(u"absent"_s), std::nullopt);
}

// A surrogate escaped without its other half is no character: U+FFFD, as invalid UTF-8 is.
TEST(BoundedJson, LoneSurrogateEscapesBecomeReplacementCharacters)
{
    const struct
    {
        const char *json;
        QString text;
    } cases[] = {
        { R"("a\ud800b")", u"a\ufffdb"_s },
        { R"("a\udc00")", u"a\ufffd"_s },
        { R"("\ud83c")", u"\ufffd"_s },
        { R"("\udfb5\ud83c")", u"\ufffd\ufffd"_s },
        { R"("\ud83c\ud83c\udfb5")", u"\ufffd\U0001F3B5"_s },
        { R"("\ud83c\u0041")", u"\ufffdA"_s },
        { R"("\ud83cx\udfb5")", u"\ufffdx\ufffd"_s },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        const QJsonObject o
            = parseBounded(QByteArray(R"({"t": )") + c.json + '}', Limits());
        EXPECT_EQ(o.value(u"t"_s).toString(), c.text);
    }
}

TEST(BoundedJson, RefusesWhatNoBoundCanKeepSmall)
{
    Limits limits;
    limits.maxDepth = 4;
    limits.maxValues = 10;
    const struct
    {
        QByteArray json;
        const char *problem;
    } cases[] = {
        { R"({"a": [[[[1]]]]})", "nesting too deep" },
        // Skipped entries are bounded in depth too.
        { R"({"a": [1], "b": 2})", "" },
        { R"({"a": {"b": {"c": {"d": {}}}}})", "nesting too deep" },
        { R"({"a": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]})", "more than 10 values" },
        { "[1]", "not a JSON object" },
        { "\"text\"", "not a JSON object" },
        { "", "not valid JSON (the answer is empty at offset 0)" },
        { "{} {}", "garbage after the value" },
        { R"({"a": tru})", "not valid JSON" },
        { R"({"a": 1e999})", "not valid JSON (a number out of range" },
        { R"({"a" 1})", "a colon is missing" },
        { R"({a: 1})", "a member name is missing" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json.toStdString());
        const std::string message = failure(c.json, limits);
        if (*c.problem == '\0')
            EXPECT_EQ(message, "");
        else
            EXPECT_NE(message.find(c.problem), std::string::npos) << message;
    }

    // Beyond a list's bound, a deep entry is skipped but still may not nest without end.
    Limits narrow;
    narrow.maxListSize = 0;
    narrow.maxDepth = 3;
    EXPECT_NE(failure(R"({"a": [[[[[1]]]]]})", narrow).find("nesting too deep"),
        std::string::npos);
}

TEST(BoundedJson, ThirtyMegabytesOfHitsKeepOnlyThePage)
{
    // The body cap of an answer is 32 MiB: about 3.6 million of the smallest hits fit.
    QByteArray json = R"({"pagination": {"items": 3600000}, "results": [)";
    const QByteArray hit = R"({"id":1},)";
    json.reserve(31 * 1024 * 1024);
    while (json.size() < 31 * 1024 * 1024)
        json += hit;
    json.chop(1);
    json += "]}";

    Limits limits;
    limits.listSizes.insert(u"results"_s, 40);
    const QJsonObject o = parseBounded(json, limits);
    EXPECT_EQ(o.value(u"results"_s).toArray().size(), 40);
    EXPECT_EQ(o.value(u"pagination"_s).toObject().value(u"items"_s).toInteger(), 3600000);
}

// Texts and years as a broken or hostile service or file gives them, and what the library
// keeps of them: the cases every road from an answer or a file into a record is tested with.
#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace vorla::test {

struct ControlTextCase
{
    QString given;
    // Kept in a field of one line: a title, a label, a track.
    QString oneLine;
    // Kept in the notes.
    QString notes;
};

inline QList<ControlTextCase> controlTextCases()
{
    using namespace Qt::StringLiterals;
    return {
        { u"Plain \u00e9 \u4e2d\u6587 \U0001F3B5"_s, u"Plain \u00e9 \u4e2d\u6587 \U0001F3B5"_s,
            u"Plain \u00e9 \u4e2d\u6587 \U0001F3B5"_s },
        // Other tools read the text as cut at the NUL.
        { u"Cut"_s + QChar(0) + u"Here"_s, u"CutHere"_s, u"CutHere"_s },
        // A terminal title sequence and a colour.
        { u"\x1b]0;owned\x07Title \x1b[31mred"_s, u"]0;ownedTitle [31mred"_s,
            u"]0;ownedTitle [31mred"_s },
        { u"Side\r\nCover: forged"_s, u"Side Cover: forged"_s, u"Side\nCover: forged"_s },
        { u"\tAround\n"_s, u"Around"_s, u"\tAround\n"_s },
        { u"a\x0b" "b\x0c" "c\rd"_s, u"a b c d"_s, u"a\nb\nc\nd"_s },
        // C1: next line, a one-character CSI and DEL; U+00A0 is no control.
        { u"C1\u0085next\u009b2J\u007f\u00a0end"_s, u"C1 next2J\u00a0end"_s,
            u"C1\nnext2J\u00a0end"_s },
        // The line and paragraph separators end a line as a line feed does.
        { u"Eu\u2028rope"_s, u"Eu rope"_s, u"Eu\nrope"_s },
        { u"\u2029Side A\u2029\u2028Side B\u2028"_s, u"Side A Side B"_s,
            u"\nSide A\n\nSide B\n"_s },
    };
}

struct YearTextCase
{
    const char *text;
    std::optional<int> year;
};

// Years written as text: a search hit's year, a release date, a collection file's cell.
inline QList<YearTextCase> yearTextCases()
{
    return {
        { "1977", 1977 },
        { "1969-03-00", 1969 },
        { "9999", 9999 },
        { "2147483647", std::nullopt },
        { "99999", std::nullopt },
        { "19770501", std::nullopt },
        { "1800", std::nullopt },
        { "97", std::nullopt },
        { "-1977", std::nullopt },
    };
}

struct YearNumberCase
{
    qint64 number;
    std::optional<int> year;
};

// Years written as a JSON number.
inline QList<YearNumberCase> yearNumberCases()
{
    return {
        { 1977, 1977 },
        { 9999, 9999 },
        { 2147483647, std::nullopt },
        { 2147483648, std::nullopt },
        { 10000, std::nullopt },
        { 1800, std::nullopt },
        { 97, std::nullopt },
        { -1977, std::nullopt },
    };
}

} // namespace vorla::test

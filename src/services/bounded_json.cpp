/*
 * Parses a JSON answer by recursive descent straight over its bytes, with a `keep` flag carried
 * down every call: kept values become Qt JSON values, while the rest are only scanned for syntax
 * and come back as null. Lists past their bound, members of unkept containers and the text beyond
 * a string's bound are scanned in this way. Syntax problems are thrown internally as SyntaxError
 * with a byte offset, and parseBounded turns them into DecodingError. The value count and the
 * depth are checked as the parse goes, so an answer is refused before it is fully built.
 */
#include "services/bounded_json.h"

#include "core/text_util.h"
#include "core/error.h"

#include <QJsonArray>
#include <QJsonValue>

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

namespace vorla::json {

namespace {

// A syntax error at a byte offset of the answer.
struct SyntaxError
{
    // Always a string literal from this file, so it outlives the throw.
    const char *problem;
    // Bytes from the start of the answer to where reading stopped.
    qsizetype offset;
};

// A surrogate escaped without its other half stands for no character: U+FFFD, as invalid
// UTF-8 becomes.
QString withoutLoneSurrogates(QString units)
{
    // A valid high-low pair is stepped over as a whole; any other surrogate, such as a lone
    // escaped high half, becomes U+FFFD.
    for (qsizetype i = 0; i < units.size(); ++i) {
        const QChar c = units[i];
        if (c.isHighSurrogate() && i + 1 < units.size() && units[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            units[i] = QChar::ReplacementCharacter;
    }
    return units;
}

// Holds pointers into `bytes` and a reference to `limits`, so both must outlive the parser.
class Parser
{
public:
    Parser(const QByteArray &bytes, const Limits &limits)
        : m_begin(bytes.constData())
        , m_at(bytes.constData())
        , m_end(bytes.constData() + bytes.size())
        , m_limits(limits)
    { }

    QJsonObject document()
    {
        skipSpace();
        if (m_at == m_end)
            fail("the answer is empty");
        const bool isObject = *m_at == '{';
        // Anything that is not an object is still parsed in full, unkept, so a syntax error is
        // reported ahead of the not-an-object error.
        QJsonValue top = value(0, QString(), isObject);
        skipSpace();
        // The same offset rule applies here: trailing bytes after a complete value are a syntax
        // error, even when only spaces separate them.
        if (m_at != m_end)
            fail("garbage after the value");
        if (!isObject)
            throw DecodingError(QStringLiteral(
                "The metadata service's answer could not be read: it is not a JSON object."));
        return top.toObject();
    }

private:
    [[noreturn]] void fail(const char *problem) const
    {
        throw SyntaxError { problem, qsizetype(m_at - m_begin) };
    }

    void skipSpace()
    {
        // Only JSON's four whitespace bytes are skipped; any other byte ends the run.
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
            ++m_at;
    }

    void expect(char c, const char *problem)
    {
        skipSpace();
        if (m_at == m_end || *m_at != c)
            fail(problem);
        ++m_at;
    }

    void count()
    {
        // Only kept values are counted, so a huge skipped list costs no budget; the total spans
        // the whole document.
        if (++m_values > m_limits.maxValues)
            throw DecodingError(
                QStringLiteral("The metadata service's answer could not be read: it holds more "
                               "than %L1 values.")
                    .arg(m_limits.maxValues));
    }

    // A value; one that is not kept is only checked, and comes back as null.
    QJsonValue value(int depth, const QString &key, bool keep)
    {
        skipSpace();
        if (m_at == m_end)
            fail("a value is missing");
        if (keep)
            count();
        switch (*m_at) {
        case '{':
            return object(depth, keep);
        case '[':
            return array(depth, key, keep);
        case '"':
            return string(keep);
        case 't':
            literal("true");
            return true;
        case 'f':
            literal("false");
            return false;
        case 'n':
            literal("null");
            return QJsonValue::Null;
        default:
            // Anything that does not start a known value reaches the number reader, which fails on
            // it.
            return number(keep);
        }
    }

    void literal(const char *word)
    {
        // `m_at` moves with each matched letter, so a cut word such as "tru" at the end fails as
        // an illegal value.
        for (const char *c = word; *c; ++c, ++m_at) {
            if (m_at == m_end || *m_at != *c)
                fail("an illegal value");
        }
    }

    // The comma-separated entries of an object or a list up to `close`, each read by `entry`.
    template <typename Entry>
    void entries(char close, int depth, const char *unterminated, Entry entry)
    {
        // Checked on the opening bracket: the top level has depth 0, so with a bound of 64 a
        // container at depth 64 is refused.
        if (depth >= m_limits.maxDepth)
            fail("nesting too deep");
        ++m_at;
        skipSpace();
        if (m_at != m_end && *m_at == close) {
            ++m_at;
            return;
        }
        for (;;) {
            entry();
            skipSpace();
            if (m_at != m_end && *m_at == ',') {
                ++m_at;
                continue;
            }
            // A trailing comma such as "[1,]" fails inside the next `entry`, because `]` cannot
            // start a value.
            expect(close, unterminated);
            return;
        }
    }

    QJsonValue object(int depth, bool keep)
    {
        // Sorted before they are inserted: QJsonObject keeps its keys sorted, and inserting
        // in order appends instead of moving every later member.
        std::vector<std::pair<QString, QJsonValue>> members;
        entries('}', depth, "unterminated object", [&] {
            skipSpace();
            if (m_at == m_end || *m_at != '"')
                fail("a member name is missing");
            QString name = string(keep);
            expect(':', "a colon is missing");
            // The member's name goes down as the key, so a list held by this member takes its
            // bound from listSizes.
            QJsonValue member = value(depth + 1, name, keep);
            if (keep)
                members.emplace_back(std::move(name), std::move(member));
        });
        if (!keep)
            return QJsonValue::Null;
        // A stable sort keeps duplicates in their input order, so the later insert of a repeated
        // name overwrites the earlier one.
        std::stable_sort(members.begin(), members.end(),
            [](const auto &a, const auto &b) { return a.first < b.first; });
        QJsonObject object;
        for (auto &[name, member] : members)
            object.insert(name, member); // a repeated name keeps its last value
        return object;
    }

    // Up to the list's bound, the entries are kept; the rest are only checked.
    QJsonValue array(int depth, const QString &key, bool keep)
    {
        // Nested lists inherit the key of the member that holds them. An unkept list gets bound 0,
        // so none of its entries are kept.
        const qsizetype bound = keep ? m_limits.listSizes.value(key, m_limits.maxListSize) : 0;
        QJsonArray array;
        qsizetype index = 0;
        entries(']', depth, "unterminated list", [&] {
            // For example, with bound 2, "[a, b, c]" keeps a and b and only checks c.
            const bool keepEntry = index++ < bound;
            QJsonValue entry = value(depth + 1, key, keepEntry);
            if (keepEntry)
                array.append(entry);
        });
        if (!keep)
            return QJsonValue::Null;
        return array;
    }

    // The four hexadecimal digits after "\u".
    char16_t hexUnit()
    {
        char16_t unit = 0;
        for (int i = 0; i < 4; ++i, ++m_at) {
            if (m_at == m_end)
                fail("unterminated text");
            const char c = *m_at;
            unit <<= 4;
            if (c >= '0' && c <= '9')
                unit |= char16_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                unit |= char16_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                unit |= char16_t(c - 'A' + 10);
            else
                fail("an illegal escape sequence");
        }
        return unit;
    }

    // Text up to the bound: its UTF-8 bytes are gathered until they surely hold more units
    // than the bound (a cut text is longer than any whole one), the rest is only checked; all
    // of it when it is not kept.
    QString string(bool keep)
    {
        // Each UTF-16 unit takes at most three UTF-8 bytes, so this many bytes hold at least
        // maxTextLength + 2 units, with four bytes to spare for a sequence cut at the edge. For a
        // bound of 4096 that is 12298 bytes.
        const qsizetype wanted = keep ? (m_limits.maxTextLength + 2) * 3 + 4 : 0;
        ++m_at;
        QByteArray utf8;
        QString escapedUnits; // \u escapes, gathered as UTF-16 so that pairs combine
        const auto flushUnits = [&] {
            if (!escapedUnits.isEmpty()) {
                utf8 += withoutLoneSurrogates(escapedUnits).toUtf8();
                escapedUnits.clear();
            }
        };
        for (;;) {
            const char *run = m_at;
            while (m_at != m_end && *m_at != '"' && *m_at != '\\'
                && static_cast<unsigned char>(*m_at) >= 0x20)
                ++m_at;
            // Pending escaped units are flushed first so that escapes and plain text keep their
            // order.
            if (m_at != run) {
                flushUnits();
                if (utf8.size() < wanted)
                    utf8.append(run, std::min<qsizetype>(m_at - run, wanted - utf8.size()));
            }
            if (m_at == m_end)
                fail("unterminated text");
            if (*m_at == '"')
                break;
            // Only a raw byte below 0x20 can stop the run here.
            if (*m_at != '\\')
                fail("a control character in a text");
            ++m_at;
            if (m_at == m_end)
                fail("unterminated text");
            const char escaped = *m_at++;
            char plain = 0;
            switch (escaped) {
            case '"': plain = '"'; break;
            case '\\': plain = '\\'; break;
            case '/': plain = '/'; break;
            case 'b': plain = '\b'; break;
            case 'f': plain = '\f'; break;
            case 'n': plain = '\n'; break;
            case 'r': plain = '\r'; break;
            case 't': plain = '\t'; break;
            case 'u': {
                const char16_t unit = hexUnit();
                // Each pending unit is reckoned at its largest UTF-8 size, three bytes, against
                // the byte budget.
                if (utf8.size() + escapedUnits.size() * 3 < wanted)
                    escapedUnits += QChar(unit);
                // Nothing is flushed here, so two adjacent escapes that form a surrogate pair
                // combine into one character.
                continue;
            }
            default:
                fail("an illegal escape sequence");
            }
            flushUnits();
            if (utf8.size() < wanted)
                utf8.append(plain);
        }
        ++m_at;
        if (!keep)
            return {};
        flushUnits();
        // The result carries a unit or two past the bound, so a longer text stays known as cut.
        return TextUtil::truncated(QString::fromUtf8(utf8), m_limits.maxTextLength + 2);
    }

    // JSON grammar: an optional minus, a lone 0 or digits, then an optional fraction and exponent,
    // each needing a digit; no plus sign in front. Any fraction or exponent makes the number not
    // whole.
    std::pair<const char *, bool> numberText()
    {
        const char *start = m_at;
        bool whole = true;
        if (m_at != m_end && *m_at == '-')
            ++m_at;
        const auto digits = [this] {
            const char *from = m_at;
            while (m_at != m_end && *m_at >= '0' && *m_at <= '9')
                ++m_at;
            return m_at - from;
        };
        // In "01" only the 0 is read here; the 1 that follows then fails as garbage or a missing
        // comma.
        if (m_at != m_end && *m_at == '0')
            ++m_at;
        else if (digits() == 0)
            fail("an illegal value");
        if (m_at != m_end && *m_at == '.') {
            ++m_at;
            whole = false;
            if (digits() == 0)
                fail("an illegal number");
        }
        if (m_at != m_end && (*m_at == 'e' || *m_at == 'E')) {
            ++m_at;
            whole = false;
            if (m_at != m_end && (*m_at == '+' || *m_at == '-'))
                ++m_at;
            if (digits() == 0)
                fail("an illegal number");
        }
        return { start, whole };
    }

    QJsonValue number(bool keep)
    {
        const auto [start, whole] = numberText();
        if (!keep)
            return QJsonValue::Null;
        // A whole number that overflows qint64, such as 9223372036854775808, falls through to the
        // double reading.
        if (whole) {
            qint64 integer = 0;
            const auto [end, error] = std::from_chars(start, m_at, integer);
            if (error == std::errc() && end == m_at)
                return QJsonValue(integer);
        }
        double number = 0;
        const auto [end, error] = std::from_chars(start, m_at, number);
        // Overflow, such as "1e400", is refused rather than kept as infinity.
        if (error == std::errc::result_out_of_range)
            fail("a number out of range");
        if (error != std::errc() || end != m_at)
            fail("an illegal number");
        return QJsonValue(number);
    }

    const char *m_begin;
    const char *m_at;
    const char *m_end;
    const Limits &m_limits;
    // Kept values counted so far, compared against maxValues by count().
    qsizetype m_values = 0;
};

} // namespace

QJsonObject parseBounded(const QByteArray &bytes, const Limits &limits)
{
    try {
        return Parser(bytes, limits).document();
    } catch (const SyntaxError &error) {
        // A SyntaxError never leaves this file: it becomes a DecodingError with its problem and
        // byte offset.
        throw DecodingError(QStringLiteral("The metadata service's answer could not be read: it "
                                           "is not valid JSON (%1 at offset %2).")
                                .arg(QString::fromLatin1(error.problem))
                                .arg(error.offset));
    }
}

} // namespace vorla::json

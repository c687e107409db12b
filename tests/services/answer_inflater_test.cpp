/*
 * Checks that an inflater picked by content encoding decompresses a body however it is split,
 * stops just past a byte limit, and reports bodies that are not compressed, or not wholly, as
 * damaged. The helper feeds slices in order, returns at the first result other than ok along with
 * what was written so far, and calls finish only once every slice went in.
 */
#include "services/answer_inflater.h"

#include "support/compressed.h"

#include <gtest/gtest.h>

using namespace vorla;
using vorla::test::compressed;

namespace {

// The body fed in pieces of `piece` bytes, then finished.
std::pair<AnswerInflater::Result, QByteArray> inflated(
    const char *encoding, const QByteArray &body, qsizetype piece, qint64 limit)
{
    const auto inflater = AnswerInflater::forEncoding(encoding, limit);
    QByteArray out;
    for (qsizetype at = 0; at < body.size(); at += piece) {
        // The last slice may be shorter: 10 bytes in pieces of 3 start at 0, 3, 6 and 9, and the
        // last is min(3, 1) = 1 byte.
        const auto result = inflater->feed(QByteArrayView(body).sliced(at, std::min(piece, body.size() - at)), out);
        if (result != AnswerInflater::Result::ok)
            return { result, out };
    }
    return { inflater->finish(), out };
}

} // namespace

TEST(AnswerInflater, DecompressesWhateverPiecesTheAnswerArrivesIn)
{
    const QByteArray text = QByteArray("{\"title\": \"Harbour Songs\"}").repeated(500);
    const struct
    {
        const char *encoding;
        // Passed to the compression helper in zlib's convention: 31 makes a gzip wrapper, 15 a
        // zlib wrapper and -15 raw deflate, so "deflate" must take both of the latter two forms.
        int windowBits;
    } cases[] = { { "gzip", 31 }, { "x-gzip", 31 }, { "gzip", 15 }, { "deflate", 15 },
        { "deflate", -15 }, { "DEFLATE", 31 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.encoding << ' ' << c.windowBits);
        const QByteArray body = compressed(text, c.windowBits);
        // Pieces of one to three bytes cut headers and checksums at every offset, and the whole
        // body is the single-call case.
        for (const qsizetype piece : { qsizetype(1), qsizetype(2), qsizetype(3), body.size() }) {
            const auto [result, out] = inflated(c.encoding, body, piece, text.size());
            EXPECT_EQ(result, AnswerInflater::Result::ok) << piece;
            EXPECT_EQ(out, text) << piece;
        }
    }
    EXPECT_EQ(AnswerInflater::forEncoding("", 10), nullptr);
    EXPECT_EQ(AnswerInflater::forEncoding(" identity ", 10), nullptr);
}

TEST(AnswerInflater, RefusesWhatPassesTheLimitOrDoesNotDecompress)
{
    const QByteArray text(1000, 'x');
    const QByteArray body = compressed(text, 31);
    EXPECT_EQ(inflated("gzip", body, 7, 1000).first, AnswerInflater::Result::ok);
    const auto [result, out] = inflated("gzip", body, 7, 999);
    EXPECT_EQ(result, AnswerInflater::Result::tooLarge);
    EXPECT_EQ(out.size(), 1000); // one byte past the limit, no more

    EXPECT_EQ(inflated("gzip", "plain text", 4, 1000).first, AnswerInflater::Result::damaged);
    EXPECT_EQ(inflated("gzip", body.first(body.size() - 9), 4, 1000).first,
        AnswerInflater::Result::damaged);
    EXPECT_EQ(inflated("br", body, 4, 1000).first, AnswerInflater::Result::damaged);
    // An empty answer is no damaged one.
    EXPECT_EQ(inflated("gzip", QByteArray(), 4, 1000).first, AnswerInflater::Result::ok);
}

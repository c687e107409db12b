// A compressed answer as the network gateway decompresses it: the first byte picks the encoding
// and the size of the pieces it arrives in, the rest is the body. Whatever the pieces, the
// inflater must give what it gives for the whole body, and never more than its limit allows.

#include "services/answer_inflater.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr qint64 kLimit = 256 * 1024;

struct Outcome
{
    vorla::AnswerInflater::Result result = vorla::AnswerInflater::Result::ok;
    QByteArray out;
};

Outcome inflate(const char *encoding, const QByteArray &body, qsizetype piece)
{
    Outcome outcome;
    const auto inflater = vorla::AnswerInflater::forEncoding(encoding, kLimit);
    for (qsizetype at = 0; at < body.size(); at += piece) {
        outcome.result = inflater->feed(QByteArrayView(body).sliced(at, std::min(piece, body.size() - at)), outcome.out);
        if (outcome.result != vorla::AnswerInflater::Result::ok)
            return outcome;
    }
    outcome.result = inflater->finish();
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const char *encoding = data[0] % 2 == 0 ? "gzip" : "deflate";
    const qsizetype piece = 1 + (data[0] >> 1) % 64;
    const QByteArray body(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    const Outcome whole = inflate(encoding, body, qMax<qsizetype>(body.size(), 1));
    const Outcome pieces = inflate(encoding, body, piece);
    if (whole.out.size() > kLimit + 1 || pieces.out.size() > kLimit + 1)
        std::abort();
    // Cut short by the limit, the two may stop at different points; otherwise they agree.
    if (whole.result != pieces.result
        || (whole.result != vorla::AnswerInflater::Result::tooLarge && whole.out != pieces.out))
        std::abort();
    return 0;
}

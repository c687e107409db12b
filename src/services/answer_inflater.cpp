#include "services/answer_inflater.h"

#include <zlib.h>

#include <algorithm>
#include <utility>

namespace vorla {

struct AnswerInflater::Stream
{
    z_stream z {};
    bool supported = true;
    // "deflate": the zlib format or, from some servers, raw deflate, told apart by the first
    // two bytes; "gzip": the gzip format (or zlib, which zlib tells by the header itself).
    bool deflate = false;
    QByteArray head;
    bool started = false;
    bool fed = false;
    bool ended = false;
};

namespace {

constexpr qsizetype kChunk = 64 * 1024;

// The two bytes a zlib stream starts with, or those of a gzip member.
bool hasHeader(const QByteArray &head)
{
    const auto b0 = uchar(head[0]);
    const auto b1 = uchar(head[1]);
    const bool zlib = (b0 & 0x0f) == Z_DEFLATED && (b0 << 8 | b1) % 31 == 0;
    const bool gzip = b0 == 0x1f && b1 == 0x8b;
    return zlib || gzip;
}

} // namespace

std::unique_ptr<AnswerInflater> AnswerInflater::forEncoding(
    QByteArrayView contentEncoding, qint64 limit)
{
    const QByteArray encoding = contentEncoding.toByteArray().trimmed().toLower();
    if (encoding.isEmpty() || encoding == "identity")
        return nullptr;
    auto stream = std::make_unique<Stream>();
    stream->deflate = encoding == "deflate";
    stream->supported = stream->deflate || encoding == "gzip" || encoding == "x-gzip";
    return std::unique_ptr<AnswerInflater>(new AnswerInflater(std::move(stream), limit));
}

AnswerInflater::AnswerInflater(std::unique_ptr<Stream> stream, qint64 limit)
    : m_stream(std::move(stream))
    , m_limit(limit)
{
}

AnswerInflater::~AnswerInflater()
{
    if (m_stream->started)
        inflateEnd(&m_stream->z);
}

AnswerInflater::Result AnswerInflater::feed(QByteArrayView piece, QByteArray &out)
{
    Stream &s = *m_stream;
    if (!s.supported)
        return Result::damaged;
    if (piece.isEmpty() || s.ended) // what follows the end of the data is not read
        return Result::ok;
    s.fed = true;
    if (!s.started) {
        int windowBits = MAX_WBITS + 32; // a zlib or a gzip header, told by the header itself
        if (s.deflate) {
            const qsizetype taken = std::min<qsizetype>(2 - s.head.size(), piece.size());
            s.head += piece.first(taken);
            piece = piece.sliced(taken);
            if (s.head.size() < 2)
                return Result::ok;
            if (!hasHeader(s.head))
                windowBits = -MAX_WBITS;
        }
        if (inflateInit2(&s.z, windowBits) != Z_OK)
            return Result::damaged;
        s.started = true;
        if (!s.head.isEmpty()) {
            const QByteArray head = std::exchange(s.head, QByteArray());
            if (const Result result = inflated(head, out); result != Result::ok || piece.isEmpty())
                return result;
        }
    }
    return inflated(piece, out);
}

AnswerInflater::Result AnswerInflater::inflated(QByteArrayView piece, QByteArray &out)
{
    Stream &s = *m_stream;
    if (s.ended)
        return Result::ok;
    s.z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(piece.data()));
    s.z.avail_in = uInt(piece.size());
    for (;;) {
        const qsizetype before = out.size();
        // One byte past the limit at most: enough to tell that the answer is too large.
        const qint64 room = std::min<qint64>(kChunk, m_limit + 1 - before);
        if (room <= 0)
            return Result::tooLarge;
        out.resize(before + room);
        s.z.next_out = reinterpret_cast<Bytef *>(out.data() + before);
        s.z.avail_out = uInt(room);
        const int status = inflate(&s.z, Z_NO_FLUSH);
        out.resize(before + room - qsizetype(s.z.avail_out));
        if (status == Z_STREAM_END) {
            s.ended = true;
            break;
        }
        if (status != Z_OK && status != Z_BUF_ERROR)
            return Result::damaged;
        // Room left over: all that has arrived is decompressed.
        if (s.z.avail_out > 0)
            break;
    }
    return out.size() > m_limit ? Result::tooLarge : Result::ok;
}

AnswerInflater::Result AnswerInflater::finish() const
{
    // An empty answer is no compressed data cut short.
    if (!m_stream->supported || (m_stream->fed && !m_stream->ended))
        return Result::damaged;
    return Result::ok;
}

} // namespace vorla

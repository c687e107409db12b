// Decompresses an answer sent gzip- or deflate-encoded, piece by piece as it arrives, and never
// past a limit: the network gateway asks for compressed answers itself, so that its own limit
// bounds what an answer becomes once decompressed, not only what crosses the wire.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

namespace vorla {

class AnswerInflater
{
public:
    enum class Result { ok, damaged, tooLarge };

    // For a Content-Encoding of "gzip", "x-gzip" or "deflate" (zlib-wrapped or raw); none for an
    // answer that is not encoded ("" or "identity"). Any other encoding gives an inflater that
    // reports every piece as damaged: Vorla never asks for one.
    static std::unique_ptr<AnswerInflater> forEncoding(QByteArrayView contentEncoding, qint64 limit);

    ~AnswerInflater();
    AnswerInflater(const AnswerInflater &) = delete;
    AnswerInflater &operator=(const AnswerInflater &) = delete;

    // Appends what `piece` decompresses to, to `out`, which must hold only this answer's bytes.
    // tooLarge once `out` would pass the limit; damaged for data that does not decompress.
    Result feed(QByteArrayView piece, QByteArray &out);
    // After the last piece: damaged when the compressed data stopped short of its end.
    Result finish() const;

private:
    struct Stream;
    explicit AnswerInflater(std::unique_ptr<Stream> stream, qint64 limit);
    Result inflated(QByteArrayView piece, QByteArray &out);

    std::unique_ptr<Stream> m_stream;
    qint64 m_limit;
};

} // namespace vorla

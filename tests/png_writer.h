// PNG files written byte by byte, for pictures no encoder makes: image data that goes on after
// the picture's rows.
#pragma once

#include <QByteArray>

#include <algorithm>

#include <zlib.h>

namespace vorla::test {

// A PNG chunk of `type` holding `data`, with its checksum.
inline QByteArray pngChunk(const char *type, const QByteArray &data)
{
    QByteArray chunk;
    const auto put = [&chunk](quint32 value) {
        for (int i = 0; i < 4; ++i)
            chunk.append(char(value >> (24 - 8 * i)));
    };
    put(quint32(data.size()));
    chunk.append(type, 4);
    chunk.append(data);
    put(quint32(
        crc32(0, reinterpret_cast<const Bytef *>(chunk.constData() + 4), uInt(chunk.size() - 4))));
    return chunk;
}

// A grey `side` by `side` RGB PNG whose compressed image data, after the picture's rows,
// inflates to `extraZeros` more bytes of zeros (rounded to whole 16 MiB runs beyond the first):
// each run is compressed once and repeated, a few kilobytes a run.
inline QByteArray pngInflatingPastItsRows(int side, qint64 extraZeros)
{
    QByteArray rows;
    for (int y = 0; y < side; ++y)
        rows += char(0) + QByteArray(3 * side, char(0x80));
    constexpr qint64 kRun = 16 * 1024 * 1024;
    const qint64 runs = extraZeros <= kRun ? 1 : extraZeros / kRun;
    const QByteArray zeros(qsizetype(std::min(extraZeros, kRun)), '\0');

    z_stream stream {};
    deflateInit(&stream, 9);
    QByteArray out(qsizetype(deflateBound(&stream, uLong(rows.size() + zeros.size())) + 64), '\0');
    const auto compress = [&stream, &out](const QByteArray &in, int flush) {
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
        stream.avail_in = uInt(in.size());
        stream.next_out = reinterpret_cast<Bytef *>(out.data());
        stream.avail_out = uInt(out.size());
        deflate(&stream, flush);
        return out.left(out.size() - qsizetype(stream.avail_out));
    };
    // A full flush leaves each piece byte-aligned and free of references to what came before,
    // so the run of zeros can be repeated as it is.
    QByteArray data = compress(rows, Z_FULL_FLUSH);
    const QByteArray run = compress(zeros, Z_FULL_FLUSH);
    for (qint64 i = 0; i < runs; ++i)
        data += run;
    QByteArray end = compress({}, Z_FINISH);
    deflateEnd(&stream);
    end.chop(4); // zlib's checksum of what it saw, not of the repeated runs
    data += end;
    uLong checksum = adler32(adler32(0, nullptr, 0),
        reinterpret_cast<const Bytef *>(rows.constData()), uInt(rows.size()));
    const uLong runChecksum = adler32(adler32(0, nullptr, 0),
        reinterpret_cast<const Bytef *>(zeros.constData()), uInt(zeros.size()));
    for (qint64 i = 0; i < runs; ++i)
        checksum = adler32_combine(checksum, runChecksum, z_off_t(zeros.size()));
    for (int i = 0; i < 4; ++i)
        data.append(char(checksum >> (24 - 8 * i)));

    QByteArray header;
    for (const quint32 value : { quint32(side), quint32(side) }) {
        for (int i = 0; i < 4; ++i)
            header.append(char(value >> (24 - 8 * i)));
    }
    header.append("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, not interlaced
    QByteArray png("\x89PNG\r\n\x1A\n", 8);
    png += pngChunk("IHDR", header);
    // Chunks of at most 1 MiB, as encoders write them.
    for (qsizetype at = 0; at < data.size(); at += 1 << 20)
        png += pngChunk("IDAT", data.mid(at, 1 << 20));
    return png + pngChunk("IEND", {});
}

} // namespace vorla::test

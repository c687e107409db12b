// BMP files written byte by byte, for pictures no encoder makes: run-length coded rows that
// skip pixels or end early, and uncompressed rows cut short.
#pragma once

#include <QByteArray>
#include <QImage>

namespace vorla::test {

// A BMP with a 40-byte info header, `bits` a pixel (8: a palette of 256 colours, none of them
// black), compressed as `compression` says (0 none, 1 RLE8), followed by `pixels` as stored.
inline QByteArray bmpFile(
    int width, int height, int bits, quint32 compression, const QByteArray &pixels)
{
    QByteArray file;
    const auto put = [&file](quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file.append(char(value >> (8 * i)));
    };
    const quint32 colours = bits <= 8 ? 1u << bits : 0;
    const quint32 offset = 14 + 40 + 4 * colours;
    file.append("BM");
    put(offset + quint32(pixels.size()), 4);
    put(0, 4);
    put(offset, 4);
    put(40, 4);
    put(quint32(width), 4);
    put(quint32(height), 4);
    put(1, 2);
    put(quint32(bits), 2);
    put(compression, 4);
    put(quint32(pixels.size()), 4);
    put(2835, 4);
    put(2835, 4);
    put(colours, 4);
    put(0, 4);
    for (quint32 i = 0; i < colours; ++i)
        put(qRgb(int(i), 255 - int(i), 64 + int(i) / 2), 4);
    return file + pixels;
}

// The rows of a BMP of `bits` 8 or 24 showing `picture`, bottom up, each padded to four bytes.
inline QByteArray bmpRows(const QImage &picture, int bits)
{
    QByteArray rows;
    const int rowBytes = (picture.width() * bits + 31) / 32 * 4;
    for (int y = picture.height() - 1; y >= 0; --y) {
        QByteArray row;
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            if (bits == 8)
                row.append(char(qGray(pixel)));
            else
                row.append(char(qBlue(pixel)))
                    .append(char(qGreen(pixel)))
                    .append(char(qRed(pixel)));
        }
        rows += row + QByteArray(rowBytes - row.size(), '\0');
    }
    return rows;
}

// A genuine uncompressed BMP of `picture`, `bits` 8 or 24.
inline QByteArray genuineBmp(const QImage &picture, int bits)
{
    return bmpFile(picture.width(), picture.height(), bits, 0, bmpRows(picture, bits));
}

// An uncompressed BMP whose data holds only its first `rows` rows (its bottom ones).
inline QByteArray bmpWithRowsCutShort(const QImage &picture, int bits, int rows)
{
    const QByteArray whole = genuineBmp(picture, bits);
    const int rowBytes = (picture.width() * bits + 31) / 32 * 4;
    const int offset = 14 + 40 + (bits <= 8 ? 4 << bits : 0);
    return whole.left(offset + rows * rowBytes);
}

// An RLE8 BMP of `side` by `side` whose coded rows are `codes`.
inline QByteArray rle8Bmp(int side, const QByteArray &codes)
{
    return bmpFile(side, side, 8, 1, codes);
}

// An RLE8 BMP that ends its bitmap after one run of four pixels.
inline QByteArray rle8BmpEndingAfterOneRun(int side)
{
    return rle8Bmp(side, QByteArray("\x04\x05\x00\x01", 4));
}

// An RLE8 BMP whose one run is followed by a delta jumping outside the picture.
inline QByteArray rle8BmpJumpingOutside(int side)
{
    return rle8Bmp(side, QByteArray("\x04\x05\x00\x02\xC8\xC8\x04\x09\x00\x01", 10));
}

} // namespace vorla::test

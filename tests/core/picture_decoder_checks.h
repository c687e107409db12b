// The checks every format decoder's tests share: a genuine picture reads as Qt's own reader read
// it, whole and reduced, and every pixel of what it makes was written by the decoder.
#pragma once

#include "core/picture_decoding.h"
#include "core/picture_gate.h"
#include "crafted_pictures.h"

#include <QBuffer>
#include <QImageReader>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

namespace vorla::test {

struct PictureDecoder
{
    const char *qtFormat;
    std::function<std::optional<PictureHeader>(const QByteArray &)> header;
    std::function<DecodedPicture(
        const QByteArray &, QSize, const DecodeLimits &, const PictureAllocator &)>
        decode;
};

inline constexpr DecodeLimits kGateLimits { kMaxImageFilePixels, PictureGate::kMaxDecodeMemory };

// What Qt's own reader made of the data, in stored orientation, as unpremultiplied ARGB.
inline QImage readByQt(const QByteArray &bytes, const char *format)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    return reader.read().convertToFormat(QImage::Format_ARGB32);
}

// The largest step of one channel, alpha among them, between two pictures of one size.
inline int channelDistance(const QImage &first, const QImage &second)
{
    if (first.size() != second.size())
        return 256;
    const QImage a = first.convertToFormat(QImage::Format_ARGB32);
    const QImage b = second.convertToFormat(QImage::Format_ARGB32);
    int distance = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar *p = a.constScanLine(y);
        const uchar *q = b.constScanLine(y);
        for (int i = 0; i < a.width() * 4; ++i)
            distance = std::max(distance, std::abs(int(p[i]) - int(q[i])));
    }
    return distance;
}

// `picture` reduced to `size` by averaging, each pixel of the picture counted once in the pixel
// of `size` it falls in, weighted by its alpha.
inline QImage averagedTo(const QImage &picture, QSize size)
{
    const QImage source = picture.convertToFormat(QImage::Format_ARGB32);
    QImage reduced(size, QImage::Format_ARGB32);
    for (int ty = 0; ty < size.height(); ++ty) {
        for (int tx = 0; tx < size.width(); ++tx) {
            double sums[4] = {};
            int count = 0;
            for (int y = 0; y < source.height(); ++y) {
                if (qint64(y) * size.height() / source.height() != ty)
                    continue;
                for (int x = 0; x < source.width(); ++x) {
                    if (qint64(x) * size.width() / source.width() != tx)
                        continue;
                    const QRgb p = source.pixel(x, y);
                    sums[0] += qAlpha(p);
                    sums[1] += qAlpha(p) * qRed(p);
                    sums[2] += qAlpha(p) * qGreen(p);
                    sums[3] += qAlpha(p) * qBlue(p);
                    ++count;
                }
            }
            const auto channel = [&](double weighted) {
                return sums[0] > 0 ? int(std::lround(weighted / sums[0])) : 0;
            };
            reduced.setPixel(tx, ty,
                qRgba(channel(sums[1]), channel(sums[2]), channel(sums[3]),
                    int(std::lround(sums[0] / count))));
        }
    }
    return reduced;
}

// Decodes twice, into images filled with 0x00 and then 0xFF: what the decoder leaves unwritten
// differs.
inline void expectEveryPixelWritten(
    const PictureDecoder &decoder, const QByteArray &bytes, QSize size)
{
    const DecodedPicture zeros = decoder.decode(bytes, size, kGateLimits, filledAllocator(0x00));
    const DecodedPicture ones = decoder.decode(bytes, size, kGateLimits, filledAllocator(0xFF));
    ASSERT_EQ(zeros.outcome, DecodeOutcome::decoded) << size.width();
    ASSERT_EQ(ones.outcome, DecodeOutcome::decoded) << size.width();
    EXPECT_EQ(zeros.image.size(), size);
    EXPECT_EQ(channelDistance(zeros.image, ones.image), 0) << size.width();
}

// The picture whole as Qt reads it, and reduced while decoding to the average of Qt's picture,
// every pixel written either way.
inline void expectReadAsQtReadIt(const PictureDecoder &decoder, const QByteArray &bytes,
    int tolerance = 0, int reducedTolerance = 1)
{
    const std::optional<PictureHeader> header = decoder.header(bytes);
    ASSERT_TRUE(header);
    const QImage qt = readByQt(bytes, decoder.qtFormat);
    ASSERT_FALSE(qt.isNull());
    EXPECT_EQ(header->size, qt.size());
    const DecodedPicture whole = decoder.decode(bytes, header->size, kGateLimits, {});
    ASSERT_EQ(whole.outcome, DecodeOutcome::decoded);
    EXPECT_TRUE(whole.image.format() == QImage::Format_RGB32
        || whole.image.format() == QImage::Format_ARGB32);
    EXPECT_LE(channelDistance(whole.image, qt), tolerance);
    expectEveryPixelWritten(decoder, bytes, header->size);
    for (const int side : { 40, 9 }) {
        const QSize reduced = PictureGate::reducedSize(header->size, side);
        const DecodedPicture small = decoder.decode(bytes, reduced, kGateLimits, {});
        ASSERT_EQ(small.outcome, DecodeOutcome::decoded) << side;
        EXPECT_EQ(small.image.size(), reduced);
        EXPECT_LE(channelDistance(small.image, averagedTo(qt, reduced)), reducedTolerance) << side;
        expectEveryPixelWritten(decoder, bytes, reduced);
    }
}

// A picture a decoder must refuse, before it makes the picture.
struct Refusal
{
    const char *name;
    QByteArray bytes;
    QSize size;
    DecodeLimits limits;
    DecodeOutcome outcome;
};

// Each refused as the case says, within a megabyte of memory where the allocations can be
// watched.
inline void expectRefused(const PictureDecoder &decoder, const QList<Refusal> &cases)
{
    for (const Refusal &c : cases) {
        SCOPED_TRACE(c.name);
        const AllocationWatch watch;
        const DecodedPicture decoded = decoder.decode(c.bytes, c.size, c.limits, {});
        EXPECT_EQ(decoded.outcome, c.outcome);
        EXPECT_TRUE(decoded.image.isNull());
        EXPECT_LT(watch.peak(), 1 << 20);
    }
}

} // namespace vorla::test

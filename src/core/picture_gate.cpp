#include "core/picture_gate.h"

#include "core/gif_decoder.h"
#include "core/heif_decoder.h"
#include "core/jpeg_decoder.h"
#include "core/png_decoder.h"
#include "core/tiff_decoder.h"
#include "core/webp_decoder.h"

#include <QBuffer>
#include <QImageReader>
#include <QTransform>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace vorla::PictureGate {

namespace {

// Halved while it still covers the side, at most to an eighth: the fractions a JPEG decodes to
// directly.
int coveringFraction(QSize stored, int side)
{
    int fraction = 1;
    while (fraction < 8 && std::min(stored.width(), stored.height()) / (fraction * 2) >= side)
        fraction *= 2;
    return fraction;
}

QSize fractionOf(QSize stored, int fraction)
{
    return QSize(
        (stored.width() + fraction - 1) / fraction, (stored.height() + fraction - 1) / fraction);
}

QImage transformed(QImage image, QImageIOHandler::Transformations transformation)
{
    if (transformation == QImageIOHandler::TransformationNone)
        return image;
    if (transformation == QImageIOHandler::TransformationRotate270)
        return image.transformed(QTransform().rotate(270));
    image
        = std::move(image).mirrored(transformation.testFlag(QImageIOHandler::TransformationMirror),
            transformation.testFlag(QImageIOHandler::TransformationFlip));
    if (transformation.testFlag(QImageIOHandler::TransformationRotate90))
        image = image.transformed(QTransform().rotate(90));
    return image;
}

Picture refused(DecodeOutcome outcome)
{
    return { {},
        outcome == DecodeOutcome::tooLarge ? ImageFileProblem::tooLarge
                                           : ImageFileProblem::damaged };
}

// A decoder that made another size than the one judged read something else than its header
// declared: its picture is not let through.
Picture finished(QImage image, QSize wanted, const PictureHeader &header, const Request &request)
{
    if (image.size() != wanted)
        return { {}, ImageFileProblem::damaged };
    if (request.upright)
        image = transformed(std::move(image), header.transformation);
    if (image.isNull())
        return { {}, ImageFileProblem::tooLarge };
    return { image };
}

// The image a decoder fills: the one the request makes where it can, else one of its own.
PictureAllocator allocatorFor(const Request &request)
{
    return [&request](QSize size, QImage::Format format) {
        QImage image = request.allocate ? request.allocate(size, format) : QImage();
        if (image.size() != size || image.format() != format)
            image = QImage(size, format);
        return image;
    };
}

constexpr DecodeLimits kLimits { kMaxImageFilePixels, kMaxDecodeMemory };

// libjpeg-turbo scales by M/8 while it decodes. As Qt's own reader, a reduced picture is decoded
// at the nearest such scale at or above the size wanted and scaled smoothly from there; a cover
// of the library at the halving fraction that still covers its side, scaled no further.
Picture decodeJpeg(const QByteArray &data, const Request &request)
{
    const std::optional<PictureHeader> header = JpegDecoder::header(data);
    if (!header || header->size.isEmpty())
        return { {}, ImageFileProblem::damaged };
    const QSize stored = header->size;
    if (overCap(stored))
        return { {}, ImageFileProblem::tooLarge };
    const QSize wanted = decodedSize(stored, request);
    int numerator = 1;
    int denominator = 1;
    if (request.coverSide > 0) {
        denominator = coveringFraction(stored, request.coverSide);
    } else if (wanted != stored) {
        const double factor = std::min(
            double(stored.width()) / wanted.width(), double(stored.height()) / wanted.height());
        numerator = std::clamp(int(std::ceil(8 / factor)), 1, 8);
        denominator = 8;
    }
    JpegDecoder::Decoded decoded
        = JpegDecoder::decode(data, numerator, denominator, kLimits, allocatorFor(request));
    if (decoded.outcome != DecodeOutcome::decoded)
        return refused(decoded.outcome);
    QImage image = std::move(decoded.image);
    if (image.size() != wanted)
        image = image.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return finished(std::move(image), wanted, *header, request);
}

using HeaderReader = std::optional<PictureHeader> (*)(const QByteArray &);
using Decoder
    = DecodedPicture (*)(const QByteArray &, QSize, const DecodeLimits &, const PictureAllocator &);

// A format whose decoder reduces while it decodes, straight to the size wanted. libheif turns
// a HEIF picture itself, and a writer may declare one turned a quarter at its stored size: that
// picture comes at the size judged turned.
Picture decodeWith(HeaderReader readHeader, Decoder decoder, const QByteArray &data,
    const Request &request, bool mayComeTurned = false,
    ImageFileProblem withoutHeader = ImageFileProblem::damaged)
{
    const std::optional<PictureHeader> header = readHeader(data);
    if (!header)
        return { {}, withoutHeader };
    if (header->size.isEmpty())
        return { {}, ImageFileProblem::damaged };
    if (overCap(header->size))
        return { {}, ImageFileProblem::tooLarge };
    // Within the cap, a picture claiming more than its data can hold is damaged.
    if (!RasterImage::holdsItsRows(data))
        return { {}, ImageFileProblem::damaged };
    const QSize wanted = decodedSize(header->size, request);
    DecodedPicture decoded = decoder(data, wanted, kLimits, allocatorFor(request));
    if (decoded.outcome != DecodeOutcome::decoded)
        return refused(decoded.outcome);
    const QSize made = decoded.image.size();
    return finished(std::move(decoded.image),
        mayComeTurned && made == wanted.transposed() ? made : wanted, *header, request);
}

quint32 littleEndian(QByteArrayView data, qsizetype at, int size)
{
    quint32 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | quint8(data[at + i]);
    return value;
}

// What a BMP's headers declare: the picture's size, how its rows are coded and where they start.
struct BmpLayout
{
    QSize size;
    int bitsPerPixel = 0;
    quint32 compression = 0;
    quint32 pixelsAt = 0;
};

std::optional<BmpLayout> bmpLayout(QByteArrayView data)
{
    if (data.size() < 26)
        return std::nullopt;
    BmpLayout layout;
    layout.pixelsAt = littleEndian(data, 10, 4);
    if (littleEndian(data, 14, 4) == 12) {
        layout.size = QSize(int(littleEndian(data, 18, 2)), int(littleEndian(data, 20, 2)));
        layout.bitsPerPixel = int(littleEndian(data, 24, 2));
        return layout;
    }
    if (data.size() < 34)
        return std::nullopt;
    const qint64 width = qint32(littleEndian(data, 18, 4));
    const qint64 height = qint32(littleEndian(data, 22, 4));
    if (width <= 0 || height == 0 || height == INT_MIN)
        return std::nullopt;
    // A negative height stores the rows top down.
    layout.size = QSize(int(width), int(std::abs(height)));
    layout.bitsPerPixel = int(littleEndian(data, 28, 2));
    layout.compression = littleEndian(data, 30, 4);
    return layout;
}

// BMP stays with Qt's reader, which never clears the image it makes and stops at rows cut short
// as if they were all there. So the rows of an uncompressed picture must lie within the data,
// and the reader fills an image made here and cleared first: run-length coded rows that skip
// pixels or end early leave them black, never memory nobody wrote.
Picture decodeBmp(const QByteArray &data, const Request &request)
{
    const std::optional<BmpLayout> layout = bmpLayout(data);
    if (!layout || layout->size.isEmpty())
        return { {}, ImageFileProblem::damaged };
    const QSize stored = layout->size;
    if (overCap(stored))
        return { {}, ImageFileProblem::tooLarge };
    // Uncompressed, or with masks for its channels.
    constexpr quint32 kRgb = 0;
    constexpr quint32 kBitFields = 3;
    constexpr quint32 kAlphaBitFields = 6;
    if (layout->compression == kRgb || layout->compression == kBitFields
        || layout->compression == kAlphaBitFields) {
        const qint64 rowBytes = (qint64(stored.width()) * layout->bitsPerPixel + 31) / 32 * 4;
        if (qint64(layout->pixelsAt) + rowBytes * stored.height() > data.size())
            return { {}, ImageFileProblem::damaged };
    }
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!RasterImage::bindReader(reader, data) || !reader.canRead() || reader.size() != stored)
        return { {}, ImageFileProblem::damaged };
    // The picture whole, then its reduced copy.
    const QImage::Format format = reader.imageFormat();
    const QSize wanted = decodedSize(stored, request);
    const qint64 memory = qint64(stored.width()) * stored.height()
            * std::max(1, QImage::toPixelFormat(format).bitsPerPixel() / 8)
        + (wanted != stored ? qint64(wanted.width()) * wanted.height() * 4 : 0);
    if (memory > kMaxDecodeMemory)
        return { {}, ImageFileProblem::tooLarge };
    QImage image = allocatorFor(request)(stored, format);
    if (image.isNull())
        return { {}, ImageFileProblem::tooLarge };
    image.fill(0);
    const uchar *cleared = image.constBits();
    // A reader that made an image of its own instead left it uncleared.
    if (!reader.read(&image) || image.constBits() != cleared)
        return { {}, ImageFileProblem::damaged };
    if (image.size() != stored)
        return { {}, ImageFileProblem::damaged };
    if (wanted != stored)
        image = image.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return finished(std::move(image), wanted, {}, request);
}

} // namespace

bool overCap(QSize size)
{
    return size.isValid() && qint64(size.width()) * size.height() > kMaxImageFilePixels;
}

QSize decodedSize(QSize stored, const Request &request)
{
    if (request.coverSide > 0)
        return fractionOf(stored, coveringFraction(stored, request.coverSide));
    return reducedSize(stored, request.maxSide);
}

QSize reducedSize(QSize size, int maxSide)
{
    // A picture thousands of times longer than wide keeps a pixel across.
    if (maxSide > 0 && std::max(size.width(), size.height()) > maxSide)
        size = size.scaled(maxSide, maxSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    return size;
}

Verdict check(QByteArrayView data)
{
    const std::optional<RasterImage::Format> format = RasterImage::format(data);
    if (!format) {
        const QString refused = RasterImage::refusedFormatName(data);
        return { std::nullopt,
            refused.isEmpty() ? ImageFileProblem::notAnImage : ImageFileProblem::unsupportedFormat,
            refused };
    }
    // A HEIF picture's declared size is judged before its coded streams, by its decode.
    if (*format != RasterImage::Format::heif && !RasterImage::isSound(data))
        return { format, ImageFileProblem::damaged };
    return { format };
}

Picture decode(const QByteArray &data, const Request &request)
{
    const Verdict verdict = check(data);
    if (verdict.problem != ImageFileProblem::none)
        return { {}, verdict.problem, verdict.unsupportedFormat };
    switch (*verdict.format) {
    case RasterImage::Format::heif:
        // A HEIF file without a picture libheif can open is none.
        return decodeWith(&HeifDecoder::header, &HeifDecoder::decode, data, request, true,
            ImageFileProblem::notAnImage);
    case RasterImage::Format::jpeg:
        return decodeJpeg(data, request);
    case RasterImage::Format::bmp:
        return decodeBmp(data, request);
    case RasterImage::Format::png:
        return decodeWith(&PngDecoder::header, &PngDecoder::decode, data, request);
    case RasterImage::Format::gif:
        return decodeWith(&GifDecoder::header, &GifDecoder::decode, data, request);
    case RasterImage::Format::tiff:
        return decodeWith(&TiffDecoder::header, &TiffDecoder::decode, data, request);
    case RasterImage::Format::webp:
        return decodeWith(&WebpDecoder::header, &WebpDecoder::decode, data, request);
    }
    return { {}, ImageFileProblem::notAnImage };
}

std::optional<PictureHeader> header(const QByteArray &data)
{
    const std::optional<RasterImage::Format> format = RasterImage::format(data);
    if (!format || !RasterImage::isSound(data))
        return std::nullopt;
    switch (*format) {
    case RasterImage::Format::heif:
        return HeifDecoder::header(data);
    case RasterImage::Format::jpeg:
        return JpegDecoder::header(data);
    case RasterImage::Format::bmp:
        if (const std::optional<BmpLayout> layout = bmpLayout(data))
            return PictureHeader { layout->size };
        return std::nullopt;
    case RasterImage::Format::png:
        return PngDecoder::header(data);
    case RasterImage::Format::gif:
        return GifDecoder::header(data);
    case RasterImage::Format::tiff:
        return TiffDecoder::header(data);
    case RasterImage::Format::webp:
        return WebpDecoder::header(data);
    }
    return std::nullopt;
}

} // namespace vorla::PictureGate

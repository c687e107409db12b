#include "core/picture_gate.h"

#include "core/jpeg_decoder.h"

#include <QBuffer>
#include <QImageReader>
#include <QTransform>

#include <algorithm>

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

Picture decodeJpeg(const QByteArray &data, const Request &request)
{
    const std::optional<JpegDecoder::Header> header = JpegDecoder::header(data);
    if (!header || header->size.isEmpty())
        return { {}, ImageFileProblem::damaged };
    const QSize stored = header->size;
    if (overCap(stored))
        return { {}, ImageFileProblem::tooLarge };
    // The decoder scales by the powers of two its DCT gives; the rest is scaled smoothly, as
    // Qt's own reader does.
    int denominator = 1;
    QSize target = stored;
    if (request.coverSide > 0) {
        denominator = coveringFraction(stored, request.coverSide);
        target = fractionOf(stored, denominator);
    } else if (const QSize reduced = reducedSize(stored, request.maxSide); reduced != stored) {
        const int scale = std::min(stored.width() / std::max(1, reduced.width()),
            stored.height() / std::max(1, reduced.height()));
        denominator = scale < 2 ? 1 : scale < 4 ? 2 : scale < 8 ? 4 : 8;
        target = reduced;
    }
    JpegDecoder::Decoded decoded = JpegDecoder::decode(
        data, denominator, { kMaxImageFilePixels, kMaxDecodeMemory }, request.allocate);
    switch (decoded.outcome) {
    case JpegDecoder::Outcome::tooLarge:
        return { {}, ImageFileProblem::tooLarge };
    case JpegDecoder::Outcome::damaged:
        return { {}, ImageFileProblem::damaged };
    case JpegDecoder::Outcome::decoded:
        break;
    }
    QImage image = std::move(decoded.image);
    if (image.size() != target)
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (request.upright)
        image = transformed(std::move(image), header->transformation);
    if (image.isNull())
        return { {}, ImageFileProblem::tooLarge };
    return { image };
}

// The formats Qt decodes well within their own means, read through its reader bound to the
// one decoder of the format.
Picture decodeWithQt(const QByteArray &data, const Request &request)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!RasterImage::bindReader(reader, data) || !reader.canRead())
        return { {}, ImageFileProblem::damaged };
    reader.setAutoTransform(request.upright);
    const QSize stored = reader.size();
    if (overCap(stored))
        return { {}, ImageFileProblem::tooLarge };
    // Within the cap, a picture claiming more than its data can hold is damaged.
    if (!RasterImage::holdsItsRows(data))
        return { {}, ImageFileProblem::damaged };
    QSize size = stored;
    if (stored.isValid() && request.coverSide > 0) {
        size = fractionOf(stored, coveringFraction(stored, request.coverSide));
        if (size != stored)
            reader.setScaledSize(size);
    } else if (stored.isValid() && reducedSize(stored, request.maxSide) != stored) {
        // The orientation is applied after decoding, so the stored size is what is scaled.
        size = reducedSize(stored, request.maxSide);
        reader.setScaledSize(size);
    }
    QImage image = request.allocate && size.isValid() ? request.allocate(size, reader.imageFormat())
                                                      : QImage();
    if (!reader.read(&image)) {
        // Pictures beyond Qt's allocation limit are refused by its reader.
        const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
        const bool overLimit
            = stored.isValid() && limit > 0 && qint64(stored.width()) * stored.height() * 4 > limit;
        return { {}, overLimit ? ImageFileProblem::tooLarge : ImageFileProblem::damaged };
    }
    if (request.maxSide > 0 && std::max(image.width(), image.height()) > request.maxSide)
        image = image.scaled(
            request.maxSide, request.maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return { image };
}

} // namespace

bool overCap(QSize size)
{
    return size.isValid() && qint64(size.width()) * size.height() > kMaxImageFilePixels;
}

QSize reducedSize(QSize size, int maxSide)
{
    if (maxSide > 0 && std::max(size.width(), size.height()) > maxSide)
        size.scale(maxSide, maxSide, Qt::KeepAspectRatio);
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
        return { {}, ImageFileProblem::notAnImage };
    case RasterImage::Format::jpeg:
        return decodeJpeg(data, request);
    case RasterImage::Format::png:
    case RasterImage::Format::gif:
    case RasterImage::Format::bmp:
    case RasterImage::Format::tiff:
    case RasterImage::Format::webp:
        break;
    }
    return decodeWithQt(data, request);
}

} // namespace vorla::PictureGate

#include "core/raster_image.h"

#include "core/picture_gate.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QMimeData>

#include <algorithm>
#include <array>
#include <cmath>

namespace vorla::RasterImage {

using namespace Qt::StringLiterals;

namespace {

bool startsWith(QByteArrayView data, QByteArrayView prefix)
{
    return data.startsWith(prefix);
}

quint32 bigEndian32(QByteArrayView data, qsizetype at)
{
    quint32 value = 0;
    for (qsizetype i = at; i < at + 4; ++i)
        value = (value << 8) | quint8(data[i]);
    return value;
}

quint32 littleEndian32(QByteArrayView data, qsizetype at)
{
    quint32 value = 0;
    for (qsizetype i = at + 3; i >= at; --i)
        value = (value << 8) | quint8(data[i]);
    return value;
}

// The brands of an ISO media file's first box when it is a file type box: the major brand, then
// the compatible ones.
QList<QByteArrayView> fileTypeBrands(QByteArrayView data)
{
    if (data.size() < 16 || data.sliced(4, 4) != "ftyp")
        return {};
    const qsizetype end = std::min<qsizetype>(data.size(), bigEndian32(data, 0));
    QList<QByteArrayView> brands { data.sliced(8, 4) };
    for (qsizetype at = 16; at + 4 <= end; at += 4)
        brands.append(data.sliced(at, 4));
    return brands;
}

// HEIC and HEIF pictures as cameras and phones write them: HEVC coded. A general image file
// (mif1) counts when it also names an HEVC brand, so an AVIF, which shares mif1, does not.
bool isHeif(QByteArrayView data)
{
    const QList<QByteArrayView> brands = fileTypeBrands(data);
    if (brands.isEmpty())
        return false;
    const auto hevc = [](QByteArrayView brand) {
        return brand == "heic" || brand == "heix" || brand == "heim" || brand == "heis"
            || brand == "hevc" || brand == "hevx";
    };
    if (hevc(brands.first()))
        return true;
    return (brands.first() == "mif1" || brands.first() == "msf1")
        && std::any_of(brands.begin() + 1, brands.end(), hevc);
}

// A BMP's file header is followed by one of the DIB headers, whose size comes first.
bool isBmp(QByteArrayView data)
{
    if (data.size() < 18 || !startsWith(data, "BM"))
        return false;
    constexpr std::array<quint32, 8> headerSizes { 12, 16, 40, 52, 56, 64, 108, 124 };
    return std::find(headerSizes.begin(), headerSizes.end(), littleEndian32(data, 14))
        != headerSizes.end();
}

// Text that opens like markup, after a byte order mark and white space.
QByteArrayView markup(QByteArrayView data)
{
    if (startsWith(data, "\xEF\xBB\xBF"))
        data = data.sliced(3);
    while (!data.isEmpty()
        && (data.front() == ' ' || data.front() == '\t' || data.front() == '\r'
            || data.front() == '\n'))
        data = data.sliced(1);
    return startsWith(data, "<") ? data : QByteArrayView();
}

// The bytes of a PNG's rows as its header declares them, a filter byte before each row of each
// interlacing pass; none when the header is not one libpng would read.
std::optional<double> pngRowBytes(QByteArrayView data)
{
    if (data.size() < 33 || bigEndian32(data, 8) != 13 || data.sliced(12, 4) != "IHDR")
        return std::nullopt;
    const double width = bigEndian32(data, 16);
    const double height = bigEndian32(data, 20);
    const int depth = quint8(data[24]);
    int channels = 0;
    switch (quint8(data[25])) {
    case 0:
    case 3:
        channels = 1;
        break;
    case 2:
        channels = 3;
        break;
    case 4:
        channels = 2;
        break;
    case 6:
        channels = 4;
        break;
    default:
        return std::nullopt;
    }
    const double bitsPerPixel = double(channels) * depth;
    const auto passBytes = [bitsPerPixel](double columns, double rows) {
        return columns > 0 && rows > 0 ? rows * (1 + std::ceil(columns * bitsPerPixel / 8)) : 0.0;
    };
    if (data[28] == 0)
        return passBytes(width, height);
    // Adam7: where each pass starts and how far it steps.
    constexpr int passes[7][4] = { { 0, 0, 8, 8 }, { 4, 0, 8, 8 }, { 0, 4, 4, 8 }, { 2, 0, 4, 4 },
        { 0, 2, 2, 4 }, { 1, 0, 2, 2 }, { 0, 1, 1, 2 } };
    double bytes = 0;
    for (const auto &pass : passes)
        bytes += passBytes(
            std::ceil((width - pass[0]) / pass[2]), std::ceil((height - pass[1]) / pass[3]));
    return bytes;
}

// The most compressed image data the rows of a PNG can take: deflate at its worst, fixed codes
// of nine bits for a byte, with a block or two flushed after every row, and a little more.
// libpng inflates image data to its end, after the last row too.
double mostImageData(double rowBytes, double rows)
{
    return rowBytes + rowBytes / 8 + 24 * rows + 1024;
}

// The bytes of a PNG's compressed image data, when each chunk up to its end chunk lies within
// the data (bytes after it are left); none otherwise.
std::optional<double> pngImageData(QByteArrayView data)
{
    double imageData = 0;
    for (qsizetype at = 8;;) {
        if (data.size() - at < 12)
            return std::nullopt;
        const quint32 length = bigEndian32(data, at);
        if (length > quint64(data.size() - at - 12))
            return std::nullopt;
        const QByteArrayView type = data.sliced(at + 4, 4);
        at += 12 + qsizetype(length);
        if (type == "IDAT")
            imageData += length;
        if (type == "IEND")
            return imageData;
    }
}

// Each chunk of a PNG lies within the data, and its image data is no more than its rows can
// take.
bool isSoundPng(QByteArrayView data)
{
    const std::optional<double> imageData = pngImageData(data);
    if (!imageData)
        return false;
    const std::optional<double> rowBytes = pngRowBytes(data);
    return !rowBytes || *imageData <= mostImageData(*rowBytes, bigEndian32(data, 20));
}

quint32 littleEndian16(QByteArrayView data, qsizetype at)
{
    return quint32(quint8(data[at])) | quint32(quint8(data[at + 1])) << 8;
}

// The bytes of the sub-blocks from `at` to their terminator, as far as the data holds them;
// `at` is left after them.
double subBlockBytes(QByteArrayView data, qsizetype &at)
{
    double bytes = 0;
    while (at < data.size()) {
        const qsizetype length = quint8(data[at]);
        ++at;
        if (length == 0)
            break;
        bytes += double(std::min(length, data.size() - at));
        at += length;
    }
    return bytes;
}

// The most pixels a GIF's first frame can hold: its LZW codes, each of at least one bit more
// than the minimum code size the frame names, stand for at most 4096 pixels each. None when the
// blocks before the frame's image data are not all there.
std::optional<double> gifFramePixels(QByteArrayView data, double *mostPixels)
{
    if (data.size() < 13)
        return std::nullopt;
    const auto colourTable = [](quint8 flags) { return flags & 0x80 ? 3 << ((flags & 7) + 1) : 0; };
    qsizetype at = 13 + colourTable(quint8(data[10]));
    while (at < data.size() && quint8(data[at]) == 0x21) {
        at += 2;
        subBlockBytes(data, at);
    }
    if (data.size() - at < 11 || quint8(data[at]) != 0x2C)
        return std::nullopt;
    const double pixels = double(littleEndian16(data, at + 5)) * littleEndian16(data, at + 7);
    at += 10 + colourTable(quint8(data[at + 9]));
    if (at >= data.size())
        return std::nullopt;
    const int codeBits = std::clamp(int(quint8(data[at])), 1, 11) + 1;
    ++at;
    *mostPixels = (subBlockBytes(data, at) + 1) * 8 / codeBits * 4096;
    return pixels;
}

QByteArray qtFormat(Format format)
{
    switch (format) {
    case Format::jpeg:
        return "jpeg"_ba;
    case Format::png:
        return "png"_ba;
    case Format::gif:
        return "gif"_ba;
    case Format::bmp:
        return "bmp"_ba;
    case Format::tiff:
        return "tiff"_ba;
    case Format::webp:
        return "webp"_ba;
    case Format::heif:
        break;
    }
    return {};
}

} // namespace

std::optional<Format> format(QByteArrayView data)
{
    if (startsWith(data, "\xFF\xD8\xFF"))
        return Format::jpeg;
    if (startsWith(data, "\x89PNG\r\n\x1A\n"))
        return Format::png;
    if (startsWith(data, "GIF87a") || startsWith(data, "GIF89a"))
        return Format::gif;
    if (isBmp(data))
        return Format::bmp;
    // Classic TIFF, as Qt's decoder reads it; not BigTIFF.
    if (startsWith(data, QByteArrayView("II*\0", 4))
        || startsWith(data, QByteArrayView("MM\0*", 4)))
        return Format::tiff;
    if (data.size() >= 12 && startsWith(data, "RIFF") && data.sliced(8, 4) == "WEBP")
        return Format::webp;
    if (isHeif(data))
        return Format::heif;
    return std::nullopt;
}

bool isSound(QByteArrayView data)
{
    const std::optional<Format> found = format(data);
    if (!found)
        return true;
    switch (*found) {
    case Format::png:
        return isSoundPng(data);
    case Format::heif:
        return !heifCodedSizes(data).isEmpty();
    case Format::jpeg:
    case Format::gif:
    case Format::bmp:
    case Format::tiff:
    case Format::webp:
        // Their decoders bound what they allocate by the data there is: a JPEG segment is at
        // most 64 KiB, libtiff reads a tag's values in steps, libwebp checks its chunks.
        break;
    }
    return true;
}

bool holdsItsRows(QByteArrayView data)
{
    const std::optional<Format> found = format(data);
    if (found == Format::gif) {
        double mostPixels = 0;
        const std::optional<double> pixels = gifFramePixels(data, &mostPixels);
        // A first frame of no pixels paints nothing of the canvas it grows.
        return !pixels || (*pixels > 0 && *pixels <= mostPixels);
    }
    if (found != Format::png)
        return true;
    // Deflate packs at most 1032 bytes into one: 258 repeated bytes in two bits.
    constexpr double kMostInflated = 1032;
    const std::optional<double> imageData = pngImageData(data);
    const std::optional<double> rowBytes = pngRowBytes(data);
    return !imageData || !rowBytes || *rowBytes <= (*imageData + 64) * kMostInflated;
}

QString refusedFormatName(QByteArrayView data)
{
    if (format(data))
        return {};
    if (const QByteArrayView text = markup(data);
        !text.isEmpty() && text.first(std::min<qsizetype>(text.size(), 4096)).contains("<svg"))
        return u"SVG"_s;
    if (startsWith(data, "\x8AMNG\r\n\x1A\n"))
        return u"MNG"_s;
    if (startsWith(data, "\x8BJNG\r\n\x1A\n"))
        return u"JNG"_s;
    if (startsWith(data, QByteArrayView("\0\0\1\0", 4))
        || startsWith(data, QByteArrayView("\0\0\2\0", 4)))
        return u"icon"_s;
    if (startsWith(data, "icns"))
        return u"ICNS"_s;
    if (startsWith(data, "/* XPM */"))
        return u"XPM"_s;
    if (data.size() >= 3 && data[0] == 'P' && data[1] >= '1' && data[1] <= '7'
        && QByteArrayView(" \t\r\n").contains(data[2]))
        return u"Netpbm"_s;
    if (startsWith(data, QByteArrayView("\0\0\0\x0CjP  \r\n\x87\n", 12))
        || startsWith(data, "\xFF\x4F\xFF\x51"))
        return u"JPEG 2000"_s;
    const QList<QByteArrayView> brands = fileTypeBrands(data);
    if (!brands.isEmpty() && (brands.first() == "avif" || brands.first() == "avis"))
        return u"AVIF"_s;
    return {};
}

QString formatList()
{
    return QCoreApplication::translate("RasterImage", "JPEG, PNG, HEIC, WebP, TIFF, BMP and GIF");
}

QStringList mimeTypes()
{
    return { u"image/jpeg"_s, u"image/png"_s, u"image/heic"_s, u"image/heif"_s, u"image/webp"_s,
        u"image/tiff"_s, u"image/bmp"_s, u"image/gif"_s };
}

QString offeredMimeType(const QMimeData &data)
{
    const QStringList read = mimeTypes();
    for (const QString &type : data.formats()) {
        if (read.contains(type, Qt::CaseInsensitive))
            return type;
    }
    return {};
}

QString encodedImageType(const QMimeData &data)
{
    if (const QString read = offeredMimeType(data); !read.isEmpty())
        return read;
    for (const QString &type : data.formats()) {
        if (type.startsWith(u"image/", Qt::CaseInsensitive))
            return type;
    }
    return {};
}

bool offersEncodedImage(const QMimeData &data)
{
    const QStringList types = data.formats();
    return std::any_of(types.begin(), types.end(),
        [](const QString &type) { return type.startsWith(u"image/", Qt::CaseInsensitive); });
}

QStringList suffixes()
{
    return { u"jpg"_s, u"jpeg"_s, u"jpe"_s, u"png"_s, u"heic"_s, u"heif"_s, u"webp"_s, u"tif"_s,
        u"tiff"_s, u"bmp"_s, u"dib"_s, u"gif"_s };
}

bool bindReader(QImageReader &reader, const QByteArray &data)
{
    const std::optional<Format> found = format(data);
    if (!found || qtFormat(*found).isEmpty() || !isSound(data))
        return false;
    reader.setFormat(qtFormat(*found));
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    return true;
}

QImage decode(const QByteArray &data)
{
    return PictureGate::decode(data, {}).image;
}

} // namespace vorla::RasterImage

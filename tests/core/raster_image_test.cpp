#include "core/raster_image.h"

#include "core/image_util.h"
#include "heic_writer.h"
#include "test_images.h"
#include "watchdog.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QMimeData>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vorla;
using namespace vorla::test;
using namespace Qt::StringLiterals;
using Format = RasterImage::Format;

namespace {

// One red pixel, as Qt writes no GIF of its own.
const QByteArray kRedGif = QByteArrayLiteral(
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\xFF\x00\x00\x00\x00\x00"
    "\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3B");

QByteArray heic(const QImage &picture)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"photo.heic"_s);
    EXPECT_TRUE(writeHeic(picture, path));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

} // namespace

TEST(RasterImage, EachFormatIsToldByItsSignatureAndDecodes)
{
    const struct
    {
        const char *name;
        QByteArray data;
        Format format;
        QSize size;
    } cases[] = {
        { "JPEG", encodedImage(40, 30, "JPEG"), Format::jpeg, { 40, 30 } },
        { "PNG", encodedImage(40, 30, "PNG"), Format::png, { 40, 30 } },
        { "GIF", kRedGif, Format::gif, { 1, 1 } },
        { "BMP", encodedImage(40, 30, "BMP"), Format::bmp, { 40, 30 } },
        { "TIFF", encodedImage(40, 30, "TIFF"), Format::tiff, { 40, 30 } },
        { "WebP", encodedImage(40, 30, "WEBP"), Format::webp, { 40, 30 } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.data.isEmpty());
        EXPECT_EQ(RasterImage::format(c.data), c.format);
        EXPECT_TRUE(RasterImage::refusedFormatName(c.data).isEmpty());
        const QImage decoded = RasterImage::decode(c.data);
        ASSERT_EQ(decoded.size(), c.size);
        EXPECT_GT(qRed(decoded.pixel(0, 0)), 150);
        EXPECT_LT(qGreen(decoded.pixel(0, 0)), 100);
        // Every format becomes a stored cover.
        const std::optional<QByteArray> cover = ImageUtil::downscaledJPEG(c.data, 1200, 0.85);
        ASSERT_TRUE(cover);
        EXPECT_EQ(QImage::fromData(*cover, "JPEG").size(), c.size);
    }

    // A phone's HEIC is told too; its decoder is libheif's, not Qt's.
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QByteArray photo = heic(picture);
    EXPECT_EQ(RasterImage::format(photo), Format::heif);
    QImageReader reader;
    EXPECT_FALSE(RasterImage::bindReader(reader, photo));
}

// Qt would read all of these, each with a decoder of its own; none of them is a format a camera,
// a scanner or the record services write.
TEST(RasterImage, OtherFormatsAreRefusedByName)
{
    const QByteArray ico = encodedImage(16, 16, "ICO");
    const QByteArray xpm = encodedImage(8, 8, "XPM");
    const QByteArray ppm = encodedImage(8, 8, "PPM");
    const QByteArray avif("\x00\x00\x00\x18" "ftypavif\x00\x00\x00\x00mif1miaf", 24);
    const struct
    {
        const char *name;
        QByteArray data;
        QString refused;
    } cases[] = {
        { "SVG", svgShowing(u"/dev/ptmx"_s), u"SVG"_s },
        { "SVG after a byte order mark", "\xEF\xBB\xBF\n  <svg xmlns=\"http://www.w3.org/2000/svg\"/>",
            u"SVG"_s },
        { "MNG", damagedMng(), u"MNG"_s },
        { "icon", ico, u"icon"_s },
        { "XPM", xpm, u"XPM"_s },
        { "PPM", ppm, u"Netpbm"_s },
        { "AVIF", avif, u"AVIF"_s },
        { "HTML", "<!DOCTYPE html><html><body>Not found</body></html>", QString() },
        { "text", "Side A: 1. Gulls\n", QString() },
        { "nothing", QByteArray(), QString() },
        { "a BMP's letters alone", "BM and then some words", QString() },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RasterImage::format(c.data), std::nullopt);
        EXPECT_EQ(RasterImage::refusedFormatName(c.data), c.refused);
        QBuffer buffer;
        buffer.setData(c.data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        EXPECT_FALSE(RasterImage::bindReader(reader, c.data));
        EXPECT_TRUE(RasterImage::decode(c.data).isNull());
        EXPECT_EQ(ImageUtil::downscaledJPEG(c.data, 1200, 0.85), std::nullopt);
    }
}

// The SVG decoder opens what a drawing's link names: a device that never answers would keep the
// read from ever returning, a private picture would become the cover.
TEST(RasterImage, AnSvgLinkIsNeverFollowed)
{
    const Watchdog watchdog("decoding an SVG that shows /dev/ptmx");
    QTemporaryDir dir;
    const QString secret = dir.filePath(u"secret.png"_s);
    QImage private_(32, 32, QImage::Format_RGB32);
    private_.fill(Qt::magenta);
    ASSERT_TRUE(private_.save(secret));
    for (const QString &target : { u"/dev/ptmx"_s, secret }) {
        SCOPED_TRACE(target.toStdString());
        const QByteArray svg = svgShowing(target);
        EXPECT_TRUE(RasterImage::decode(svg).isNull());
        EXPECT_EQ(ImageUtil::downscaledJPEG(svg, 400, 0.85), std::nullopt);
    }
}

// A reader bound to the signature's format uses that decoder alone, whatever else the data
// looks like further on.
TEST(RasterImage, ABoundReaderUsesTheSignaturesDecoderOnly)
{
    const QByteArray png = encodedImage(20, 10, "PNG");
    QBuffer buffer;
    buffer.setData(png);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    ASSERT_TRUE(RasterImage::bindReader(reader, png));
    EXPECT_EQ(reader.format(), "png");
    EXPECT_FALSE(reader.autoDetectImageFormat());
    EXPECT_EQ(reader.read().size(), QSize(20, 10));

    // A JPEG's signature before an SVG drawing is a damaged JPEG, not a drawing.
    const QByteArray disguised = QByteArray("\xFF\xD8\xFF", 3) + svgShowing(u"/dev/ptmx"_s);
    EXPECT_EQ(RasterImage::format(disguised), Format::jpeg);
    EXPECT_TRUE(RasterImage::decode(disguised).isNull());
}

TEST(RasterImage, OfferedImageDataIsTakenOnlyInTheFormats)
{
    QMimeData offered;
    offered.setData(u"image/svg+xml"_s, svgShowing(u"/dev/ptmx"_s));
    EXPECT_TRUE(RasterImage::offeredMimeType(offered).isEmpty());
    EXPECT_TRUE(RasterImage::offersEncodedImage(offered));
    offered.setData(u"image/png"_s, encodedImage(4, 4));
    EXPECT_EQ(RasterImage::offeredMimeType(offered), u"image/png"_s);

    // A picture this program put there is no encoded data.
    QMimeData own;
    own.setImageData(QImage(4, 4, QImage::Format_RGB32));
    EXPECT_FALSE(RasterImage::offersEncodedImage(own));
    EXPECT_TRUE(RasterImage::offeredMimeType(own).isEmpty());
}

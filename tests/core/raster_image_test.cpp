#include "core/raster_image.h"

#include "core/image_util.h"
#include "heic_writer.h"
#include "png_writer.h"
#include "test_images.h"
#include "test_support.h"
#include "watchdog.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeData>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vorla;
using namespace vorla::test;
using namespace Qt::StringLiterals;
using Format = RasterImage::Format;

namespace {

// One red pixel, as Qt writes no GIF of its own.
const QByteArray kRedGif
    = QByteArrayLiteral("GIF89a\x01\x00\x01\x00\x80\x00\x00\xFF\x00\x00\x00\x00\x00"
                        "\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3B");

// A 1×1 PNG followed by a chunk whose length claims 2 GiB: each type libpng allocates for
// before it reads the chunk, and the first such picture the fuzzer found, as it found it.
const char *const kPngsClaimingTwoGiB[] = { "pictures/text_claiming_2_gib.png",
    "pictures/ztxt_claiming_2_gib.png", "pictures/itxt_claiming_2_gib.png",
    "pictures/exif_claiming_2_gib.png", "pictures/pcal_claiming_2_gib.png",
    "pictures/scal_claiming_2_gib.png", "pictures/splt_claiming_2_gib.png",
    "pictures/text_claiming_2_gib_as_fuzzed.png" };

// The PNG of a 20 by 10 picture with a line of text in a chunk of its own.
QByteArray pngWithText()
{
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::red);
    picture.setText(u"Comment"_s, u"Side A"_s);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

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
    const QByteArray avif("\x00\x00\x00\x18"
                          "ftypavif\x00\x00\x00\x00mif1miaf",
        24);
    const struct
    {
        const char *name;
        QByteArray data;
        QString refused;
    } cases[] = {
        { "SVG", svgShowing(u"/dev/ptmx"_s), u"SVG"_s },
        { "SVG after a byte order mark",
            "\xEF\xBB\xBF\n  <svg xmlns=\"http://www.w3.org/2000/svg\"/>", u"SVG"_s },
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

// PNG readers allocate and clear what a chunk's length claims before they find the data
// short: 2 GiB for these 66 bytes. No decoder is handed them.
TEST(RasterImage, APngChunkRunningPastTheEndIsRefusedBeforeDecoding)
{
    for (const char *name : kPngsClaimingTwoGiB) {
        SCOPED_TRACE(name);
        const QByteArray png = test::readFixture(QString::fromUtf8(name));
        ASSERT_LT(png.size(), 400);
        EXPECT_EQ(RasterImage::format(png), Format::png);
        QBuffer buffer;
        buffer.setData(png);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        EXPECT_FALSE(RasterImage::bindReader(reader, png));
        EXPECT_TRUE(RasterImage::decode(png).isNull());
        EXPECT_EQ(ImageUtil::downscaledJPEG(png, 1200, 0.85), std::nullopt);
    }
}

TEST(RasterImage, SoundnessIsToldByTheStructureAlone)
{
    const QByteArray png = encodedImage(20, 10, "PNG");
    const QByteArray withText = pngWithText();
    ASSERT_GT(withText.indexOf("tEXt"), 8);
    QByteArray claimingMore = withText;
    claimingMore[withText.indexOf("tEXt") - 4] = 0x20;
    QImage picture(128, 96, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    // Noise, stored without compression: the most image data genuine rows take.
    QImage noise(64, 48, QImage::Format_ARGB32);
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgba(x * 37 ^ y * 11, x * y * 13, x + y * 101, x * 7 + y));
    }
    QByteArray stored;
    QBuffer storing(&stored);
    storing.open(QIODevice::WriteOnly);
    QImageWriter writer(&storing, "png");
    writer.setQuality(100);
    ASSERT_TRUE(writer.write(noise));
    const struct
    {
        const char *name;
        QByteArray data;
        bool sound;
    } cases[] = {
        { "a PNG", png, true },
        { "a PNG of noise stored without compression", stored, true },
        { "a PNG whose image data ends with its rows", test::pngInflatingPastItsRows(16, 0),
            true },
        { "a PNG whose image data goes on after its rows",
            test::pngInflatingPastItsRows(16, qint64(16) << 20), false },
        { "a PNG with bytes after its end", png + QByteArray(100, '\0'), true },
        { "a PNG with a text chunk", withText, true },
        { "a PNG whose text chunk claims more than there is", claimingMore, false },
        { "a PNG cut short", png.first(png.size() - 20), false },
        { "a PNG without its end chunk", png.first(png.size() - 12), false },
        { "a PNG's signature alone", png.first(8), false },
        { "a JPEG", encodedImage(20, 10, "JPEG"), true },
        { "a JPEG cut short", encodedImage(20, 10, "JPEG").first(300), true },
        { "a TIFF", encodedImage(20, 10, "TIFF"), true },
        { "a WebP", encodedImage(20, 10, "WEBP"), true },
        { "a HEIC", heic(picture), true },
        { "a HEIC declaring 16 by 12 that holds 640 by 480",
            test::readFixture(u"pictures/declares_16x12_holds_640x480.heic"_s), false },
        { "text", "Side A: 1. Gulls\n", true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RasterImage::isSound(c.data), c.sound);
    }
    // Text in its place is read as ever.
    EXPECT_EQ(RasterImage::decode(withText).size(), QSize(20, 10));
}

// The HEVC decoder makes its pictures at the size the stream's own parameter sets give,
// whatever the file declares.
TEST(RasterImage, HeifCodedSizesAreTheStreamsOwn)
{
    QImage picture(128, 96, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    // Stored turned a quarter, as a phone stores it.
    EXPECT_EQ(RasterImage::heifCodedSizes(heic(picture)), QList<QSize> { QSize(96, 128) });
    // A picture that is too small for one coded picture is put together from a larger one.
    picture = picture.scaled(17, 13);
    EXPECT_EQ(RasterImage::heifCodedSizes(heic(picture)),
        (QList<QSize> { QSize(13, 17), QSize(64, 64) }));
    EXPECT_EQ(RasterImage::heifCodedSizes(
                  test::readFixture(u"pictures/grid_17x13_of_a_16384x12800_tile.heic"_s)),
        (QList<QSize> { QSize(17, 13), QSize(16384, 12800) }));

    const struct
    {
        const char *name;
        const char *fixture;
    } damaged[] = {
        // The size property says 16 by 12.
        { "declared", "pictures/declares_16x12_holds_640x480.heic" },
        // Its decoder configuration agrees with the 128 by 96 it declares; the parameter sets at
        // the head of its coded data, which come last and so count, say 640 by 480.
        { "in the stream", "pictures/stream_sets_640x480_over_declared_128x96.heic" },
    };
    for (const auto &c : damaged) {
        SCOPED_TRACE(c.name);
        const QByteArray data = test::readFixture(QString::fromUtf8(c.fixture));
        EXPECT_EQ(RasterImage::format(data), Format::heif);
        EXPECT_TRUE(RasterImage::heifCodedSizes(data).isEmpty());
        EXPECT_FALSE(RasterImage::isSound(data));
    }
}

#include "core/image_util.h"
#include "core/jpeg_decoder.h"
#include "core/picture_gate.h"
#include "core/raster_image.h"
#include "crafted_pictures.h"
#include "jpeg_writer.h"
#include "models/record.h"
#include "png_writer.h"
#include "scanner/image_file.h"
#include "services/image_cache.h"
#include "test_images.h"
#include "watchdog.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include <unistd.h>

using namespace vorla;
using namespace Qt::StringLiterals;

namespace {

// What each road a picture from outside takes made of it: the photo loader (files, drops,
// pastes), a candidate's thumbnail, a record's cover, a cover read back from the library.
struct Roads
{
    QString photo; // the size, or the loader's message
    QImage thumbnail;
    std::optional<Record::PreparedCover> cover;
    QImage library;
};

Roads readOnEveryRoad(const QByteArray &bytes)
{
    Roads roads;
    try {
        const QImage image = decodeUprightImage(bytes, 4096);
        roads.photo = u"%1x%2"_s.arg(image.width()).arg(image.height());
    } catch (const ImageFileError &error) {
        roads.photo = error.message();
    }
    roads.thumbnail = RasterImage::decode(bytes);
    roads.cover = Record::prepareCover(bytes);
    // Covers of the library are never decoded on the GUI thread.
    std::thread([&] { roads.library = ImageCache::decode(bytes, 300); }).join();
    return roads;
}

const QString kTooLarge = u"The image couldn\u2019t be read because the picture is too large."_s;
const QString kDamaged = u"The image couldn\u2019t be read because it is damaged."_s;

// Where a process reading in fresh memory leaves what the roads made, named after the test
// process that started it.
QString freshMemoryFile(pid_t tests, int fill)
{
    return QDir::temp().filePath(u"vorla-fresh-memory-%1-%2"_s.arg(tests).arg(fill));
}

// What the roads made of `bytes` in a fresh process whose fresh memory the allocator fills with
// `fill`: a pixel no decoder wrote shows it. The child is started anew (not forked), so its
// allocator reads the fill from its environment: AddressSanitizer's, or glibc's otherwise.
QByteArray readInFreshMemory(const QByteArray &bytes, int fill)
{
    const QByteArray sanitizerOptions = qgetenv("ASAN_OPTIONS");
    const QByteArray perturb = qgetenv("MALLOC_PERTURB_");
    qputenv("ASAN_OPTIONS",
        sanitizerOptions + ":malloc_fill_byte=" + QByteArray::number(fill)
            + ":max_malloc_fill_size=1073741824");
    qputenv("MALLOC_PERTURB_", QByteArray::number(fill));
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const Roads roads = readOnEveryRoad(bytes);
            QFile file(freshMemoryFile(getppid(), fill));
            file.open(QIODevice::WriteOnly);
            QDataStream out(&file);
            out << roads.photo << roads.thumbnail
                << (roads.cover ? roads.cover->cover : QByteArray()) << roads.library;
            file.close();
            std::_Exit(file.error() == QFile::NoError ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    qputenv("ASAN_OPTIONS", sanitizerOptions);
    qputenv("MALLOC_PERTURB_", perturb);
    QFile file(freshMemoryFile(getpid(), fill));
    file.open(QIODevice::ReadOnly);
    const QByteArray made = file.readAll();
    file.remove();
    return made;
}

// A record's cover as it was made from what Qt's own JPEG reader read of `jpeg` reduced to
// `size`.
QByteArray coverReducedByQt(const QByteArray &jpeg, QSize size)
{
    QBuffer buffer;
    buffer.setData(jpeg);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setScaledSize(size);
    QByteArray cover;
    QBuffer output(&cover);
    output.open(QIODevice::WriteOnly);
    reader.read().save(&output, "JPEG", 85);
    return cover;
}

QByteArray encoded(const QImage &picture, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format, 90);
    return bytes;
}

} // namespace

// Small files whose decode would cost far more than their bytes justify, one of each kind, are
// refused on every road before the cost is paid; the genuine pictures they are made from read.
TEST(PictureGate, EveryRoadRefusesPicturesCostlierThanTheirBytes)
{
    const test::Watchdog watchdog("reading crafted pictures");
    const struct
    {
        const char *name;
        QByteArray bytes;
        QString photo;
    } refused[] = {
        // Over the cap: decoding reduced still holds every coefficient of 900 MP.
        { "a progressive JPEG whose frame says 30000 by 30000",
            test::withFrameSize(test::progressiveJpeg(test::flatPicture(16, 16)), 30000, 30000),
            kTooLarge },
        // Under the cap, but 1.2 GB of coefficients from 500 bytes.
        { "a progressive 4:4:4 JPEG whose frame says 14000 by 14000",
            test::withFrameSize(
                test::progressiveJpeg(test::flatPicture(16, 16), true), 14000, 14000),
            kDamaged },
        // Each scan walks every block again.
        { "a progressive JPEG whose scans repeat to 2000",
            test::withRepeatedScans(test::progressiveJpeg(test::flatPicture(256, 256)), 2000),
            kDamaged },
        // 64 MiB of zeros after a 16 by 16 picture's rows, in 64 KB.
        { "a PNG whose image data inflates far past its rows",
            test::pngInflatingPastItsRows(16, qint64(64) << 20), kDamaged },
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        ASSERT_LT(c.bytes.size(), 300 * 1024);
        const Roads roads = readOnEveryRoad(c.bytes);
        EXPECT_EQ(roads.photo, c.photo);
        EXPECT_TRUE(roads.thumbnail.isNull());
        EXPECT_FALSE(roads.cover);
        EXPECT_TRUE(roads.library.isNull());
    }

    const struct
    {
        const char *name;
        QByteArray bytes;
        QSize size;
    } genuine[] = {
        { "a progressive JPEG", test::progressiveJpeg(test::photoLikePicture(640, 480)),
            QSize(640, 480) },
        { "a progressive 4:4:4 JPEG", test::progressiveJpeg(test::photoLikePicture(640, 480), true),
            QSize(640, 480) },
        { "a flat progressive JPEG", test::progressiveJpeg(test::flatPicture(256, 256)),
            QSize(256, 256) },
        { "a PNG", test::pngInflatingPastItsRows(16, 0), QSize(16, 16) },
    };
    for (const auto &c : genuine) {
        SCOPED_TRACE(c.name);
        const Roads roads = readOnEveryRoad(c.bytes);
        EXPECT_EQ(roads.photo, u"%1x%2"_s.arg(c.size.width()).arg(c.size.height()));
        EXPECT_EQ(roads.thumbnail.size(), c.size);
        EXPECT_TRUE(roads.cover);
        EXPECT_EQ(roads.library.size(), c.size);
    }
}

// A JPEG is decoded by the fractions its DCT gives, then scaled smoothly: a reduced read keeps
// the picture, and a cover of the library is decoded at the fraction that still covers its side.
TEST(PictureGate, JpegsAreDecodedReducedAndUpright)
{
    const QImage picture = test::photoLikePicture(800, 400).copy();
    const QByteArray jpeg = test::progressiveJpeg(picture);
    EXPECT_EQ(decodeUprightImage(jpeg, 200).size(), QSize(200, 100));
    QImage library;
    std::thread([&] { library = ImageCache::decode(jpeg, 100); }).join();
    EXPECT_EQ(library.size(), QSize(200, 100));
    std::thread([&] { library = ImageCache::decode(jpeg, 150); }).join();
    EXPECT_EQ(library.size(), QSize(400, 200));

    // The reduced picture is the picture: its middle keeps the colour of the original's.
    const QImage reduced = RasterImage::decode(jpeg).scaled(200, 100);
    const QColor expected = reduced.pixelColor(100, 50);
    const QColor got = decodeUprightImage(jpeg, 200).pixelColor(100, 50);
    EXPECT_NEAR(got.red(), expected.red(), 40);
    EXPECT_NEAR(got.green(), expected.green(), 40);
}

// A genuine progressive JPEG's scans, a few dozen, are all read.
TEST(PictureGate, AJpegWithTheScansOfACarefulEncoderReads)
{
    const QByteArray jpeg
        = test::withRepeatedScans(test::progressiveJpeg(test::flatPicture(256, 256)), 60);
    EXPECT_EQ(RasterImage::decode(jpeg).size(), QSize(256, 256));
}

// A JPEG cut short is decoded, grey where its data is missing, and the warning of its damage is
// heard as before.
TEST(PictureGate, AProgressiveJpegCutShortIsReportedDamaged)
{
    const QByteArray jpeg = test::progressiveJpeg(test::photoLikePicture(400, 300));
    const ImageUtil::DecoderWarnings warnings;
    EXPECT_EQ(RasterImage::decode(jpeg.left(jpeg.size() * 2 / 3)).size(), QSize(400, 300));
    EXPECT_TRUE(warnings.any());
}

// A PNG whose header claims more rows than its image data can inflate to is damaged, refused
// before the picture's memory is taken; over the cap it is too large.
TEST(PictureGate, APngClaimingMoreThanItsDataHoldsIsDamaged)
{
    const QByteArray claiming = test::pngClaimingSize(5000, 5000);
    EXPECT_TRUE(RasterImage::isSound(claiming));
    EXPECT_FALSE(RasterImage::holdsItsRows(claiming));
    EXPECT_TRUE(RasterImage::holdsItsRows(test::pngInflatingPastItsRows(16, 0)));
    EXPECT_TRUE(RasterImage::holdsItsRows(test::encodedImage(2000, 2000)));
    const Roads roads = readOnEveryRoad(claiming);
    EXPECT_EQ(roads.photo, kDamaged);
    EXPECT_TRUE(roads.thumbnail.isNull());
    EXPECT_FALSE(roads.cover);
    EXPECT_TRUE(roads.library.isNull());
    EXPECT_EQ(readOnEveryRoad(test::pngClaimingSize(40000, 40000)).photo, kTooLarge);
}

// One row for each way a picture in any format may lie or cost more than it shows, and the
// genuine pictures beside them, read on every road. Where a decoder could leave pixels unwritten
// the picture is read twice more, each time in a fresh process whose fresh memory is filled
// differently, and the pixels must not differ. Where a picture's metadata is what costs, no block
// it makes the roads allocate may be near its size (an AddressSanitizer build watches); where its
// data does, each row must end long before its watchdog.
TEST(PictureGate, EveryRoadHoldsEachFormatToWhatItDeclares)
{
    const test::Watchdog watchdog(
        "reading crafted pictures of every format", std::chrono::minutes(4));
    const QImage marked = test::photoLikePicture(64, 64);
    // A 600 dpi scan of a 10-inch sleeve, over the 33.5 MP Qt's readers allowed.
    const auto scan = [] { return test::gradientPicture(6000, 6000); };
    const auto reducedJpeg = [] { return encoded(test::photoLikePicture(2000, 1500), "JPEG"); };
    constexpr qint64 kProfile = 12 << 20;
    // Each fresh process reads the rows before its own again: those with pixels nobody may have
    // written come first, and every picture is made only when its row is read.
    const struct
    {
        const char *name;
        std::function<QByteArray()> make;
        QString photo; // the photo loader's size or message
        QSize thumbnail; // invalid: refused
        QSize library;
        bool unwrittenPixels = false;
        std::function<QByteArray()> cover {}; // the record's cover, when it is known to the byte
        qint64 largestBlock = 0; // the largest block the roads may allocate, when it is watched
    } cases[] = {
        { "an RLE8 BMP that ends its bitmap after one run",
            [] { return test::rle8BmpEndingAfterOneRun(64); }, u"64x64"_s, QSize(64, 64),
            QSize(64, 64), true },
        { "an RLE8 BMP whose delta jumps outside", [] { return test::rle8BmpJumpingOutside(64); },
            u"64x64"_s, QSize(64, 64), QSize(64, 64), true },
        { "a 24-bit BMP holding 8 of its 64 rows",
            [&] { return test::bmpWithRowsCutShort(marked, 24, 8); }, kDamaged, {}, {}, true },
        { "an 8-bit BMP holding 8 of its 64 rows",
            [&] { return test::bmpWithRowsCutShort(marked, 8, 8); }, kDamaged, {}, {}, true },
        { "an animated WebP without the alpha flag whose 1x1 frame leaves its 64x64 canvas",
            [] { return test::webpFrameUnderCanvas(); }, u"64x64"_s, QSize(64, 64), QSize(64, 64),
            true },
        // Judged on the screen it is allocated at, not on its 1x1 frame.
        { "a GIF whose 5790x5790 screen holds a 1x1 frame",
            [] { return test::gifScreenOverFrame(QSize(5790, 5790)); }, u"4096x4096"_s,
            QSize(5790, 5790), QSize(724, 724), true },
        // Found by the fuzz target: 44 bytes that made a 740 MB canvas before they were read.
        { "a GIF whose 21607x338 frame holds the image data of one pixel",
            [] { return test::gifFrameClaimingSize(21607, 338); }, kDamaged, {}, {} },
        { "a GIF whose first frame has no pixels",
            [] { return test::gifFrameClaimingSize(0, 338); }, kDamaged, {}, {} },
        { "a genuine 24-bit BMP", [&] { return test::genuineBmp(marked, 24); }, u"64x64"_s,
            QSize(64, 64), QSize(64, 64) },
        { "a genuine 8-bit BMP", [&] { return test::genuineBmp(marked, 8); }, u"64x64"_s,
            QSize(64, 64), QSize(64, 64) },
        // 64 MB of LZW codes after the one pixel: Qt's reader decoded them all, about half a
        // second a MB, so this row outlasts its watchdog.
        { "a 1x1 GIF whose image data runs on after its frame",
            [] { return test::gifRunningOn(64 << 20); }, u"1x1"_s, QSize(1, 1), QSize(1, 1) },
        // libtiff copied each tag's data: 200 MB from 64 KB.
        { "a TIFF whose 200 tags all name the same megabyte",
            [] { return test::tiffTagsNamingOneBlock(200, 1 << 20); }, kDamaged, {}, {} },
        { "a 16x16 TIFF with a 12 MB ICC profile", [] { return test::tiffWithProfile(kProfile); },
            u"16x16"_s, QSize(16, 16), QSize(16, 16), false, {}, 1 << 20 },
        { "a 32x32 WebP with a 12 MB ICC profile",
            [] { return test::webpWithProfile(32, 32, kProfile); }, u"32x32"_s, QSize(32, 32),
            QSize(32, 32), false, {}, 1 << 20 },
        { "a genuine 6000x6000 PNG", [&] { return test::pngPicture(scan()); }, u"4096x4096"_s,
            QSize(6000, 6000), QSize(750, 750) },
        { "a genuine 6000x6000 TIFF",
            [&] { return test::tiffPicture(scan(), COMPRESSION_ADOBE_DEFLATE, 64); },
            u"4096x4096"_s, QSize(6000, 6000), QSize(750, 750) },
        { "a genuine 6000x6000 WebP", [&] { return test::webpPicture(scan(), false); },
            u"4096x4096"_s, QSize(6000, 6000), QSize(750, 750) },
        // libtiff stops at 100 scans; a careful encoder writes a few dozen at most.
        { "a JPEG-in-TIFF whose scans repeat to 90",
            [] { return test::tiffWithRepeatedScans(64, 48, 90); }, kDamaged, {}, {} },
        { "a genuine JPEG-in-TIFF", [] { return test::tiffWithRepeatedScans(64, 48, 10); },
            u"64x48"_s, QSize(64, 48), QSize(64, 48) },
        // Reduced for a record's cover from 2000 by 1500 to 1200 by 900: decoded at 5/8.
        { "a JPEG reduced by an eighth that is no power of two", reducedJpeg, u"2000x1500"_s,
            QSize(2000, 1500), QSize(500, 375), false,
            [&] { return coverReducedByQt(reducedJpeg(), QSize(1200, 900)); } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = c.make();
        Roads roads;
        {
            const test::Watchdog rowWatchdog(c.name, std::chrono::seconds(60));
            const test::AllocationWatch watch;
            roads = readOnEveryRoad(bytes);
            if (c.largestBlock > 0 && test::AllocationWatch::kAvailable) {
                EXPECT_LT(watch.largest(), c.largestBlock);
            }
        }
        EXPECT_EQ(roads.photo, c.photo);
        const auto sizeOf
            = [](const QImage &image) { return image.isNull() ? QSize() : image.size(); };
        EXPECT_EQ(sizeOf(roads.thumbnail), c.thumbnail);
        EXPECT_EQ(roads.cover.has_value(), c.thumbnail.isValid());
        EXPECT_EQ(sizeOf(roads.library), c.library);
        if (c.cover && roads.cover) {
            EXPECT_TRUE(roads.cover->cover == c.cover());
        }
        if (c.unwrittenPixels) {
            const QByteArray once = readInFreshMemory(bytes, 0x11);
            EXPECT_FALSE(once.isEmpty());
            EXPECT_EQ(once, readInFreshMemory(bytes, 0x77));
        }
    }
}

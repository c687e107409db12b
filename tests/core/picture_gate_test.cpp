#include "core/image_util.h"
#include "core/raster_image.h"
#include "jpeg_writer.h"
#include "models/record.h"
#include "png_writer.h"
#include "scanner/image_file.h"
#include "services/image_cache.h"
#include "test_images.h"
#include "watchdog.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <thread>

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

#include "core/tiff_decoder.h"

#include "picture_decoder_checks.h"

#include <gtest/gtest.h>

using namespace vorla;

namespace {

const test::PictureDecoder kTiff { "tiff", &TiffDecoder::header, &TiffDecoder::decode };

} // namespace

TEST(TiffDecoder, GenuinePicturesReadAsQtReadThem)
{
    const QImage opaque = test::gradientPicture(97, 61);
    const struct
    {
        const char *name;
        QByteArray bytes;
        int tolerance = 0;
    } cases[] = {
        { "LZW", test::tiffPicture(opaque, COMPRESSION_LZW) },
        { "Deflate", test::tiffPicture(opaque, COMPRESSION_ADOBE_DEFLATE) },
        { "JPEG", test::tiffPicture(opaque, COMPRESSION_JPEG) },
        { "uncompressed, one strip", test::tiffPicture(opaque, COMPRESSION_NONE, 61) },
        { "tiled", test::tiffPicture(opaque, COMPRESSION_LZW, 0, true) },
        // libtiff hands alpha over premultiplied: a level apart.
        { "with alpha", test::tiffPicture(test::gradientPicture(97, 61, true), COMPRESSION_LZW),
            1 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::expectReadAsQtReadIt(kTiff, c.bytes, c.tolerance);
    }
}

// The Orientation tag turns the picture, which is decoded as it is stored.
TEST(TiffDecoder, TheOrientationTagIsInTheHeader)
{
    const QImage picture = test::gradientPicture(40, 20);
    const QByteArray turned
        = test::tiffPicture(picture, COMPRESSION_LZW, 16, false, ORIENTATION_RIGHTTOP);
    const std::optional<PictureHeader> header = TiffDecoder::header(turned);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->size, QSize(40, 20));
    EXPECT_EQ(header->transformation, QImageIOHandler::TransformationRotate90);
    EXPECT_EQ(TiffDecoder::decode(turned, { 40, 20 }, test::kGateLimits).image, picture);
}

// A strip too large to take whole is read a row at a time where its samples allow, to the same
// pixels.
TEST(TiffDecoder, AStripTooLargeToTakeWholeIsReadRowByRow)
{
    // Too little for the strip of 800 rows and the picture together.
    const DecodeLimits tight { kMaxImageFilePixels, 14 << 20 };
    const struct
    {
        const char *name;
        QImage picture;
        uint16_t compression;
        DecodeOutcome outcome;
    } cases[] = {
        { "LZW", test::gradientPicture(1000, 800), COMPRESSION_LZW, DecodeOutcome::decoded },
        { "Deflate with alpha", test::gradientPicture(1000, 800, true), COMPRESSION_ADOBE_DEFLATE,
            DecodeOutcome::decoded },
        { "grey", test::gradientPicture(1000, 800).convertToFormat(QImage::Format_Grayscale8),
            COMPRESSION_LZW, DecodeOutcome::decoded },
        // JPEG strips are decoded whole.
        { "JPEG", test::gradientPicture(1000, 800), COMPRESSION_JPEG, DecodeOutcome::tooLarge },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray tiff = test::tiffPicture(c.picture, c.compression, 800);
        const DecodedPicture rows = TiffDecoder::decode(tiff, { 100, 80 }, tight);
        EXPECT_EQ(rows.outcome, c.outcome);
        if (rows.outcome != DecodeOutcome::decoded)
            continue;
        const DecodedPicture bands = TiffDecoder::decode(tiff, { 100, 80 }, test::kGateLimits);
        // Rows keep unassociated alpha as it is; libtiff's own conversion, and Qt's, premultiply.
        const int tolerance = c.picture.hasAlphaChannel() ? 2 : 0;
        EXPECT_LE(test::channelDistance(rows.image, bands.image), tolerance);
        const DecodedPicture whole = TiffDecoder::decode(tiff, { 1000, 800 }, tight);
        ASSERT_EQ(whole.outcome, DecodeOutcome::decoded);
        EXPECT_LE(test::channelDistance(whole.image, test::readByQt(tiff, "tiff")), tolerance);
        EXPECT_EQ(whole.image.pixel(3, 3), c.picture.pixel(3, 3));
    }
}

// libtiff keeps a copy of every tag's data when it opens a file: tags naming one block again
// and again are refused before it does, and no tag's data beyond a few megabytes is kept.
TEST(TiffDecoder, TagsAreReadWithinTheFile)
{
    const QByteArray sharing = test::tiffTagsNamingOneBlock(200, 64 * 1024);
    ASSERT_LT(sharing.size(), 100'000);
    const QByteArray profile = test::tiffWithProfile(12 << 20);
    if (test::AllocationWatch::kAvailable) {
        // What libtiff takes, opened as Qt's reader opens it.
        const test::AllocationWatch watch;
        EXPECT_FALSE(test::readByQt(sharing, "tiff").isNull());
        EXPECT_GT(watch.peak(), 12 << 20);
        EXPECT_FALSE(test::readByQt(profile, "tiff").isNull());
        EXPECT_GE(watch.largest(), 12 << 20);
    }
    EXPECT_FALSE(TiffDecoder::header(sharing));
    EXPECT_EQ(TiffDecoder::decode(sharing, { 16, 16 }, test::kGateLimits).outcome,
        DecodeOutcome::damaged);
    const struct
    {
        const char *name;
        QByteArray bytes;
        qint64 largest;
    } readable[] = {
        { "private tags with blocks of their own", test::tiffTagsNamingTheirOwnBlocks(20, 4096),
            1 << 20 },
        { "a 12 MB ICC profile", profile, 1 << 20 },
    };
    for (const auto &c : readable) {
        SCOPED_TRACE(c.name);
        const test::AllocationWatch watch;
        const DecodedPicture decoded = TiffDecoder::decode(c.bytes, { 16, 16 }, test::kGateLimits);
        ASSERT_EQ(decoded.outcome, DecodeOutcome::decoded);
        EXPECT_EQ(decoded.image.pixel(5, 5), qRgb(0x80, 0x80, 0x80));
        EXPECT_LT(watch.largest(), c.largest);
    }
}

// Where a strip is larger than a few megabytes (nine here), libtiff may take as much for one
// allocation: a tag's data as large is refused, never kept.
TEST(TiffDecoder, NoTagAsLargeAsALargeStripIsKept)
{
    const QImage picture = test::gradientPicture(2000, 1500);
    const QByteArray small
        = test::tiffPicture(picture, COMPRESSION_ADOBE_DEFLATE, 1500, false, 1, 1 << 20);
    const QByteArray large
        = test::tiffPicture(picture, COMPRESSION_ADOBE_DEFLATE, 1500, false, 1, 9'500'000);
    EXPECT_EQ(TiffDecoder::decode(small, { 200, 150 }, test::kGateLimits).outcome,
        DecodeOutcome::decoded);
    const test::AllocationWatch watch;
    EXPECT_EQ(TiffDecoder::decode(large, { 200, 150 }, test::kGateLimits).outcome,
        DecodeOutcome::damaged);
    EXPECT_LT(watch.largest(), 1 << 20);
}

// A JPEG strip is held to the scans a careful encoder writes.
TEST(TiffDecoder, AJpegStripRepeatingItsScansIsRefused)
{
    const QByteArray genuine = test::tiffWithRepeatedScans(64, 48, 10);
    const DecodedPicture decoded = TiffDecoder::decode(genuine, { 64, 48 }, test::kGateLimits);
    ASSERT_EQ(decoded.outcome, DecodeOutcome::decoded);
    EXPECT_LE(test::channelDistance(decoded.image, test::gradientPicture(64, 48)), 24);
    EXPECT_EQ(
        TiffDecoder::decode(test::tiffWithRepeatedScans(64, 48, 90), { 64, 48 }, test::kGateLimits)
            .outcome,
        DecodeOutcome::damaged);
}

TEST(TiffDecoder, RefusesWhatItsDataCannotJustify)
{
    const QByteArray genuine = test::tiffPicture(test::gradientPicture(97, 61), COMPRESSION_LZW);
    test::expectRefused(kTiff,
        {
            { "over the cap", test::tiffClaimingSize(30000, 30000), { 100, 100 }, test::kGateLimits,
                DecodeOutcome::tooLarge },
            { "rows its data cannot hold", test::tiffClaimingSize(12000, 12000), { 12000, 12000 },
                test::kGateLimits, DecodeOutcome::damaged },
            { "cut short", genuine.left(genuine.size() / 2), { 97, 61 }, test::kGateLimits,
                DecodeOutcome::damaged },
            { "BigTIFF", QByteArray("II+\0\x08\0\0\0", 8) + genuine.mid(8), { 97, 61 },
                test::kGateLimits, DecodeOutcome::damaged },
            { "strips naming the same bytes", test::tiffStripsNamingOneBlock(), { 64, 64 },
                test::kGateLimits, DecodeOutcome::damaged },
            { "more pixels than allowed", genuine, { 97, 61 }, { 97 * 61 - 1, 1 << 30 },
                DecodeOutcome::tooLarge },
            { "more memory than allowed", genuine, { 97, 61 }, { 97 * 61, 1 << 20 },
                DecodeOutcome::tooLarge },
            { "larger than the picture", genuine, { 97, 62 }, test::kGateLimits,
                DecodeOutcome::damaged },
        });
}

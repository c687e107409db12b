#include "core/webp_decoder.h"

#include "picture_decoder_checks.h"

#include <gtest/gtest.h>

using namespace vorla;

namespace {

const test::PictureDecoder kWebp { "webp", &WebpDecoder::header, &WebpDecoder::decode };

} // namespace

// libwebp scales while decoding, by its own weights: a few levels from a plain average.
TEST(WebpDecoder, GenuinePicturesReadAsQtReadThem)
{
    const QImage opaque = test::gradientPicture(97, 61);
    const struct
    {
        const char *name;
        QByteArray bytes;
        int tolerance;
    } cases[] = {
        { "lossy", test::webpPicture(opaque, false), 0 },
        { "lossless", test::webpPicture(opaque, true), 0 },
        // Qt keeps alpha premultiplied: a level apart.
        { "lossy with alpha", test::webpPicture(test::gradientPicture(97, 61, true), false), 1 },
        { "lossless with alpha", test::webpPicture(test::gradientPicture(97, 61, true), true), 1 },
        { "animated: its first frame", test::animatedWebp(97, 61), 0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::expectReadAsQtReadIt(kWebp, c.bytes, c.tolerance, 12);
    }
}

// An animation's canvas is cleared where its first frame does not reach, with or without the
// alpha flag, at every size.
TEST(WebpDecoder, AnAnimationCanvasIsClearedAroundItsFrame)
{
    const QByteArray webp = test::webpFrameUnderCanvas();
    EXPECT_EQ(WebpDecoder::header(webp)->size, QSize(64, 64));
    for (const QSize size : { QSize(64, 64), QSize(16, 16), QSize(1, 1) }) {
        SCOPED_TRACE(size.width());
        test::expectEveryPixelWritten(kWebp, webp, size);
    }
    const QImage image = WebpDecoder::decode(webp, { 64, 64 }, test::kGateLimits).image;
    EXPECT_EQ(image.pixel(2, 2), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(3, 2), 0u);
    EXPECT_EQ(image.pixel(63, 63), 0u);
}

// The chunks of an animation beyond its first frame are not demuxed, nor any it does not know.
TEST(WebpDecoder, AnAnimationIsReadUpToItsFirstFrame)
{
    const QByteArray webp = test::webpFrameAfterChunks(100'000);
    const QImage first
        = WebpDecoder::decode(test::animatedWebp(16, 16), { 16, 16 }, test::kGateLimits).image;
    const test::AllocationWatch watch;
    const DecodedPicture decoded = WebpDecoder::decode(webp, { 16, 16 }, test::kGateLimits);
    EXPECT_LT(watch.peak(), 1 << 20);
    EXPECT_EQ(decoded.outcome, DecodeOutcome::decoded);
    EXPECT_EQ(decoded.image, first);
}

// An ICC profile, however large, is never read.
TEST(WebpDecoder, AProfileIsPassedOver)
{
    const QByteArray webp = test::webpWithProfile(32, 32, 12 << 20);
    const test::AllocationWatch watch;
    const DecodedPicture decoded = WebpDecoder::decode(webp, { 32, 32 }, test::kGateLimits);
    EXPECT_EQ(decoded.outcome, DecodeOutcome::decoded);
    EXPECT_LT(watch.largest(), 1 << 20);
}

TEST(WebpDecoder, RefusesWhatItsDataCannotJustify)
{
    const QByteArray lossy = test::webpPicture(test::gradientPicture(97, 61), false);
    test::expectRefused(kWebp,
        {
            { "over the cap", test::webpClaimingSize(16384, 16384), { 100, 100 }, test::kGateLimits,
                DecodeOutcome::tooLarge },
            { "cut short", lossy.left(lossy.size() * 2 / 3), { 97, 61 }, test::kGateLimits,
                DecodeOutcome::damaged },
            { "more pixels than allowed", lossy, { 97, 61 }, { 97 * 61 - 1, 1 << 30 },
                DecodeOutcome::tooLarge },
            { "more memory than allowed", lossy, { 97, 61 }, { 97 * 61, 1 << 20 },
                DecodeOutcome::tooLarge },
            { "larger than the picture", lossy, { 97, 62 }, test::kGateLimits,
                DecodeOutcome::damaged },
        });
    // A lossless picture is held whole by libwebp however small it is wanted: two megabytes here.
    const QImage large = test::gradientPicture(1000, 500);
    const DecodeLimits limits { kMaxImageFilePixels, 5 << 20 };
    EXPECT_EQ(WebpDecoder::decode(test::webpPicture(large, false), { 100, 50 }, limits).outcome,
        DecodeOutcome::decoded);
    EXPECT_EQ(WebpDecoder::decode(test::webpPicture(large, true), { 100, 50 }, limits).outcome,
        DecodeOutcome::tooLarge);
    // A size the data cannot hold is found out as it decodes.
    const QByteArray lying = test::webpClaimingSize(4000, 3000);
    EXPECT_EQ(WebpDecoder::decode(lying, { 400, 300 }, test::kGateLimits).outcome,
        DecodeOutcome::damaged);
}

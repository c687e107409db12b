#include "core/gif_decoder.h"

#include "picture_decoder_checks.h"

#include <gtest/gtest.h>

using namespace vorla;

namespace {

const test::PictureDecoder kGif { "gif", &GifDecoder::header, &GifDecoder::decode };

const QRgb kRed = qRgb(255, 0, 0);

} // namespace

TEST(GifDecoder, GenuinePicturesReadAsQtReadThem)
{
    const QImage picture = test::inGifPalette(test::gradientPicture(97, 61));
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        { "plain", test::gifPicture(picture) },
        { "interlaced", test::gifPicture(picture, true) },
        { "animated: its first frame", test::animatedGif(97, 61) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::expectReadAsQtReadIt(kGif, c.bytes);
    }
    EXPECT_EQ(GifDecoder::decode(test::gifPicture(picture), { 97, 61 }, test::kGateLimits).image,
        picture);
}

// Image data going on after the frame's last pixel is never decoded: codes no table holds after
// it do not matter, and a megabyte of long code chains costs nothing.
TEST(GifDecoder, ImageDataAfterTheFrameIsPassedOver)
{
    for (const bool valid : { true, false }) {
        SCOPED_TRACE(valid);
        const QByteArray gif = test::gifRunningOn(1 << 20, valid);
        ASSERT_GT(gif.size(), 1 << 20);
        EXPECT_EQ(GifDecoder::header(gif)->size, QSize(1, 1));
        const DecodedPicture decoded = GifDecoder::decode(gif, { 1, 1 }, test::kGateLimits);
        ASSERT_EQ(decoded.outcome, DecodeOutcome::decoded);
        EXPECT_EQ(decoded.image.pixel(0, 0), kRed);
    }
}

// The canvas a GIF is judged at is the one it is made at: its logical screen, grown to the first
// frame's size, cleared where the frame does not reach. A frame's offset never grows it: what
// lies outside is not drawn.
TEST(GifDecoder, TheCanvasJudgedIsTheCanvasMade)
{
    QImage red(5, 3, QImage::Format_RGB32);
    red.fill(kRed);
    const struct
    {
        const char *name;
        QByteArray bytes;
        QSize canvas;
        QList<QPoint> red;
        QList<QPoint> clear;
    } cases[] = {
        { "a screen far larger than its frame", test::gifScreenOverFrame({ 5790, 5790 }),
            { 5790, 5790 }, { { 0, 0 } }, { { 5789, 5789 } } },
        { "a frame beyond its screen", test::gifScreenOverFrame({ 4, 4 }, { 9, 2 }), { 4, 4 }, {},
            { { 0, 0 }, { 3, 2 } } },
        { "a pixel placed far out", test::gifScreenOverFrame({ 1, 7967 }, { 20739, 0 }),
            { 1, 7967 }, {}, { { 0, 0 } } },
        { "a frame larger than its screen, partly outside", test::gifFile({ 2, 2 }, { { red, { 1, 1 } } }),
            { 5, 3 }, { { 1, 1 }, { 4, 2 } }, { { 0, 0 }, { 4, 0 } } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GifDecoder::header(c.bytes)->size, c.canvas);
        const DecodedPicture whole = GifDecoder::decode(c.bytes, c.canvas, test::kGateLimits);
        ASSERT_EQ(whole.outcome, DecodeOutcome::decoded);
        EXPECT_EQ(whole.image.size(), c.canvas);
        for (const QPoint at : c.red)
            EXPECT_EQ(whole.image.pixel(at), kRed) << at.x() << ',' << at.y();
        for (const QPoint at : c.clear)
            EXPECT_EQ(whole.image.pixel(at), 0u) << at.x() << ',' << at.y();
        test::expectEveryPixelWritten(kGif, c.bytes, c.canvas);
        test::expectEveryPixelWritten(kGif, c.bytes, PictureGate::reducedSize(c.canvas, 3));
        // The memory of the canvas is what is judged.
        const qint64 canvasBytes = qint64(c.canvas.width()) * c.canvas.height() * 4;
        EXPECT_EQ(
            GifDecoder::decode(c.bytes, c.canvas, { kMaxImageFilePixels, canvasBytes }).outcome,
            DecodeOutcome::tooLarge);
    }
}

// A frame whose data breaks off is refused before the canvas its screen claims is made.
TEST(GifDecoder, DataBreakingOffIsRefusedBeforeTheCanvasIsMade)
{
    const QByteArray whole = test::gifScreenOverFrame({ 8000, 8000 });
    // Up to the frame's code size, its image data gone.
    const QByteArray cut = whole.left(whole.indexOf(char(0x2C), 13 + 768 + 8) + 11);
    const test::AllocationWatch watch;
    EXPECT_EQ(GifDecoder::decode(cut, { 8000, 8000 }, test::kGateLimits).outcome,
        DecodeOutcome::damaged);
    if (test::AllocationWatch::kAvailable) {
        EXPECT_LT(watch.largest(), 8 << 20);
    }
}

TEST(GifDecoder, RefusesWhatItsDataCannotJustify)
{
    const QByteArray genuine = test::gifPicture(test::gradientPicture(97, 61));
    test::expectRefused(kGif,
        {
            { "a screen over the cap", test::gifScreenOverFrame({ 65535, 65535 }), { 100, 100 },
                test::kGateLimits, DecodeOutcome::tooLarge },
            { "cut short", genuine.left(genuine.size() * 2 / 3), { 97, 61 }, test::kGateLimits,
                DecodeOutcome::damaged },
            { "a frame its data cannot fill", test::gifClaimingSize({ 12000, 12000 }),
                { 12000, 12000 }, test::kGateLimits, DecodeOutcome::damaged },
            { "no frame", genuine.left(800) + char(0x3B), { 97, 61 }, test::kGateLimits,
                DecodeOutcome::damaged },
            { "more pixels than allowed", genuine, { 97, 61 }, { 97 * 61 - 1, 1 << 30 },
                DecodeOutcome::tooLarge },
            { "larger than the canvas", genuine, { 97, 62 }, test::kGateLimits,
                DecodeOutcome::damaged },
        });
}

/*
 * Checks PngDecoder through the shared picture-decoder checks. Genuine PNGs from the project's
 * writer and from Qt's must read as Qt reads them, and damaged or over-limit ones must be refused
 * with the right outcome. The last test sets an interlaced and a plain 2000 by 1000 picture
 * against one memory limit.
 */
#include "core/png_decoder.h"

#include "picture_decoder_checks.h"
#include "png_writer.h"
#include "test_images.h"

#include <gtest/gtest.h>

using namespace vorla;

namespace {

// Pairs the name with the decoder's header and decode functions so the shared checks can drive it
// like any other decoder.
const test::PictureDecoder kPng { "png", &PngDecoder::header, &PngDecoder::decode };

// Encodes with Qt's own PNG writer into memory, for the grey, palette, one-bit and 16-bit cases
// below.
QByteArray qtPng(const QImage &picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

} // namespace

TEST(PngDecoder, GenuinePicturesReadAsQtReadThem)
{
    const QImage opaque = test::gradientPicture(97, 61);
    const QImage translucent = test::gradientPicture(97, 61, true);
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        { "RGB", test::pngPicture(opaque) },
        { "RGBA", test::pngPicture(translucent) },
        { "interlaced RGB", test::pngPicture(opaque, true) },
        { "interlaced RGBA", test::pngPicture(translucent, true) },
        { "grey, by Qt's writer", qtPng(opaque.convertToFormat(QImage::Format_Grayscale8)) },
        { "palette, by Qt's writer",
            qtPng(opaque.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither)) },
        { "one bit, by Qt's writer", qtPng(opaque.convertToFormat(QImage::Format_Mono)) },
        { "16 bits with alpha, by Qt's writer",
            qtPng(translucent.convertToFormat(QImage::Format_RGBA64)) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::expectReadAsQtReadIt(kPng, c.bytes);
    }
}

TEST(PngDecoder, RefusesWhatItsDataCannotJustify)
{
    const QByteArray genuine = test::pngPicture(test::gradientPicture(97, 61));
    // A claimed 20000 by 20000 is 400,000,000 pixels, which is too large. A claimed 12000 by 12000
    // passes that cap, but its data cannot fill its rows, so it is damaged. The genuine picture
    // has 5917 pixels: a pixel limit of 5916 refuses it, while a pixel limit of exactly 5917
    // leaves only the 1 MiB memory limit to refuse it. Asking for 98 columns of a 97-wide picture
    // is damage.
    test::expectRefused(kPng,
        {
            { "over the cap", test::pngClaimingSize(20000, 20000), { 100, 100 }, test::kGateLimits,
                DecodeOutcome::tooLarge },
            { "rows its data cannot hold", test::pngClaimingSize(12000, 12000), { 12000, 12000 },
                test::kGateLimits, DecodeOutcome::damaged },
            { "image data going on far past its rows",
                test::pngInflatingPastItsRows(64, qint64(64) << 20), { 64, 64 }, test::kGateLimits,
                DecodeOutcome::damaged },
            { "cut short", genuine.left(genuine.size() * 2 / 3), { 97, 61 }, test::kGateLimits,
                DecodeOutcome::damaged },
            { "more pixels than allowed", genuine, { 97, 61 }, { 97 * 61 - 1, 1 << 30 },
                DecodeOutcome::tooLarge },
            { "more memory than allowed", genuine, { 97, 61 }, { 97 * 61, 1 << 20 },
                DecodeOutcome::tooLarge },
            { "larger than the picture", genuine, { 98, 61 }, test::kGateLimits,
                DecodeOutcome::damaged },
        });
}

// An interlaced picture reduced is held whole while its passes come: only when that fits.
TEST(PngDecoder, AnInterlacedPictureIsHeldWholeOnlyWithinTheLimit)
{
    const QByteArray interlaced = test::pngPicture(test::gradientPicture(2000, 1000), true);
    const QByteArray plain = test::pngPicture(test::gradientPicture(2000, 1000));
    // 6 << 20 is 6,291,456 bytes. The plain picture decodes under this limit, so interlacing alone
    // is what pushes the other over it.
    const DecodeLimits limits { kMaxImageFilePixels, 6 << 20 };
    EXPECT_EQ(
        PngDecoder::decode(interlaced, { 200, 100 }, limits).outcome, DecodeOutcome::tooLarge);
    EXPECT_EQ(PngDecoder::decode(plain, { 200, 100 }, limits).outcome, DecodeOutcome::decoded);
    const test::AllocationWatch watch;
    EXPECT_EQ(
        PngDecoder::decode(plain, { 200, 100 }, test::kGateLimits).outcome, DecodeOutcome::decoded);
    if (test::AllocationWatch::kAvailable) {
        // The watch is made just before the one decode it measures. A peak under 1 MiB is less
        // than one byte for each of the picture's 2,000,000 pixels.
        EXPECT_LT(watch.peak(), 1 << 20);
    }
}

/*
 * Tests ImageUtil::downscaledJPEG and ImageUtil::DecoderWarnings by encoding test images, passing
 * them through, and decoding the result with Qt's reader. The decoded helper reports each output's
 * size and detected format. rotatedJPEG splices an EXIF orientation segment into a plain JPEG so
 * orientation handling can be checked. Each warning check creates a DecoderWarnings before the
 * decode and asks any() after it, expecting it to count only damage met on its own thread, even
 * when logging rules mute the image readers.
 */
#include "core/image_util.h"
#include "test_images.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QLoggingCategory>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <thread>

using namespace vorla;

namespace {

// Lets Qt's reader detect the format from the data itself; when format is given, it receives the
// detected name, which the tests compare to "jpeg".
QImage decoded(const QByteArray &bytes, QByteArray *format = nullptr)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (format)
        *format = reader.format();
    return reader.read();
}

// A JPEG whose EXIF orientation says "rotate 90 degrees clockwise to view".
QByteArray rotatedJPEG(int width, int height)
{
    QByteArray jpeg = test::encodedImage(width, height, "JPEG");
    // clang-format off
    static const unsigned char exif[] = {
        0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0,
        'M', 'M', 0x00, 0x2A, 0x00, 0x00, 0x00, 0x08,
        0x00, 0x01,                                     // one entry
        0x01, 0x12, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, // Orientation, SHORT, 1
        0x00, 0x06, 0x00, 0x00,                         // value 6
        0x00, 0x00, 0x00, 0x00,                         // no next IFD
    };
    // clang-format on
    jpeg.insert(2, reinterpret_cast<const char *>(exif), sizeof exif);
    // The segment went in at offset 2, right after the two-byte start-of-image marker, so it is
    // the first segment a reader meets.
    return jpeg;
}

} // namespace

TEST(ImageUtil, DownscalesToJPEG)
{
    QByteArray format;
    // 3000x1500 with a largest side of 1200 scales by 0.4, giving 1200x600.
    const auto jpeg = ImageUtil::downscaledJPEG(test::encodedImage(3000, 1500), 1200, 0.85);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(decoded(*jpeg, &format).size(), QSize(1200, 600));
    EXPECT_EQ(format, QByteArray("jpeg"));

    // A 300x200 BMP is already under the limit, so it keeps its size rather than being enlarged.
    const auto small = ImageUtil::downscaledJPEG(test::encodedImage(300, 200, "BMP"), 1200, 0.85);
    ASSERT_TRUE(small);
    EXPECT_EQ(decoded(*small).size(), QSize(300, 200));
}

TEST(ImageUtil, AppliesOrientation)
{
    const auto jpeg = ImageUtil::downscaledJPEG(rotatedJPEG(200, 100), 1200, 0.85);
    ASSERT_TRUE(jpeg);
    // Orientation 6 turns the stored 200x100 picture upright, so the output is 100x200.
    EXPECT_EQ(decoded(*jpeg).size(), QSize(100, 200));
}

TEST(ImageUtil, RejectsWhatIsNoImage)
{
    EXPECT_EQ(ImageUtil::downscaledJPEG(QByteArray(), 1200, 0.85), std::nullopt);
    EXPECT_EQ(ImageUtil::downscaledJPEG(QByteArray("hello"), 1200, 0.85), std::nullopt);
    QByteArray truncated = test::encodedImage(100, 100);
    // Cut to 40 bytes, the data cannot be decoded and must be refused like data that is no image.
    truncated.truncate(40);
    EXPECT_EQ(ImageUtil::downscaledJPEG(truncated, 1200, 0.85), std::nullopt);
}

TEST(ImageUtil, DecoderWarningsCatchAJpegCutShortOnTheirThreadOnly)
{
    const QByteArray jpeg = test::photoLikeJPEG(400, 300);
    const QByteArray cut = jpeg.left(jpeg.size() / 2);
    {
        const ImageUtil::DecoderWarnings warnings;
        EXPECT_TRUE(ImageUtil::downscaledJPEG(jpeg, 1200, 0.85));
        EXPECT_FALSE(warnings.any());
    }
    {
        const ImageUtil::DecoderWarnings warnings;
        // Decoded all the same, grey where the data is missing.
        EXPECT_TRUE(ImageUtil::downscaledJPEG(cut, 1200, 0.85));
        EXPECT_TRUE(warnings.any());
    }
    {
        // Another thread's damaged image is not this one's.
        const ImageUtil::DecoderWarnings warnings;
        // The thread is joined before the check, so its warnings have already been raised and must
        // still not count here.
        std::thread([&cut] { ImageUtil::downscaledJPEG(cut, 1200, 0.85); }).join();
        EXPECT_FALSE(warnings.any());
    }
}

// Logging rules that silence the image readers do not hide their complaints from the check.
TEST(ImageUtil, DecoderWarningsHearTheDecoderWhenTheLoggingRulesSilenceIt)
{
    QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio*.warning=false\n"
                                                    "qt.gui.imageio*.critical=false"));
    // Empty rules restore the default filtering when the test ends, so later tests log as usual.
    const auto restore = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    const QByteArray jpeg = test::photoLikeJPEG(400, 300);
    const ImageUtil::DecoderWarnings warnings;
    EXPECT_TRUE(ImageUtil::downscaledJPEG(jpeg.left(jpeg.size() / 2), 1200, 0.85));
    EXPECT_TRUE(warnings.any());
}

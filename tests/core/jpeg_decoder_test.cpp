#include "core/jpeg_decoder.h"

#include "core/picture_gate.h"
#include "jpeg_writer.h"
#include "test_images.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace vorla;

namespace {

// What Qt's own JPEG reader made of the data, upright, at `scaled` when given.
QImage readByQt(const QByteArray &bytes, QSize scaled = {})
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoTransform(true);
    if (scaled.isValid())
        reader.setScaledSize(scaled);
    return reader.read();
}

// The largest difference of one channel between two pictures of the same size.
int largestDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return 256;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({ largest, std::abs(qRed(p) - qRed(q)),
                std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q)) });
        }
    }
    return largest;
}

QByteArray written(const QImage &picture, QImageIOHandler::Transformations transformation = {})
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setTransformation(transformation);
    writer.write(picture);
    return bytes;
}

} // namespace

// Genuine JPEGs read exactly as Qt's own reader read them, whole and reduced by any eighth,
// turned upright.
TEST(JpegDecoder, GenuinePicturesReadAsQtReadThem)
{
    const QImage photo = test::photoLikePicture(640, 480);
    const struct
    {
        const char *name;
        QByteArray bytes;
        int reducedTolerance = 0;
    } cases[] = {
        { "baseline", written(photo) },
        { "progressive", test::progressiveJpeg(photo) },
        { "progressive 4:4:4", test::progressiveJpeg(photo, true) },
        { "grey", written(photo.convertToFormat(QImage::Format_Grayscale8)) },
        // Qt scales its CMYK pictures in another step: a level apart at most.
        { "CMYK", test::cmykJpeg(64, 48), 1 },
        { "turned by its EXIF orientation",
            written(photo, QImageIOHandler::TransformationRotate90) },
        { "mirrored by its EXIF orientation",
            written(photo, QImageIOHandler::TransformationMirrorAndRotate90) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage qt = readByQt(c.bytes);
        ASSERT_FALSE(qt.isNull());
        EXPECT_EQ(RasterImage::decode(c.bytes), qt);
        // Reduced by the DCT's M/8 nearest above the size asked for, then smoothly: 5/8, 4/8,
        // 3/8, 2/8 and 1/8 of 640.
        for (const int side : { 380, 300, 230, 100, 50 }) {
            PictureGate::Request request;
            request.maxSide = side;
            const QImage reduced = PictureGate::decode(c.bytes, request).image;
            const QSize stored = JpegDecoder::header(c.bytes)->size;
            const QImage qtReduced = readByQt(c.bytes, PictureGate::reducedSize(stored, side));
            EXPECT_EQ(reduced.size(), qtReduced.size()) << side;
            EXPECT_LE(largestDifference(reduced, qtReduced), c.reducedTolerance) << side;
        }
    }
}

TEST(JpegDecoder, LimitsAreDecidedBeforeThePictureIsMade)
{
    const QByteArray progressive = test::progressiveJpeg(test::photoLikePicture(400, 300));
    // 1200 blocks of 128 bytes of coefficients, a picture of 480,000 bytes.
    const struct
    {
        const char *name;
        JpegDecoder::Limits limits;
        JpegDecoder::Outcome outcome;
    } cases[] = {
        { "within", { 120'000, qint64(64) << 20 }, JpegDecoder::Outcome::decoded },
        { "more pixels than allowed", { 119'999, qint64(64) << 20 },
            JpegDecoder::Outcome::tooLarge },
        { "more memory than allowed", { 120'000, 16 << 20 }, JpegDecoder::Outcome::tooLarge },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JpegDecoder::decode(progressive, 1, 1, c.limits).outcome, c.outcome);
    }
    // The DCT's own fractions: halvings, and any eighth.
    const struct
    {
        int numerator;
        int denominator;
        QSize size;
    } scales[] = {
        { 1, 1, QSize(400, 300) },
        { 1, 2, QSize(200, 150) },
        { 1, 4, QSize(100, 75) },
        { 1, 8, QSize(50, 38) },
        { 5, 8, QSize(250, 188) },
        { 3, 8, QSize(150, 113) },
        { 7, 8, QSize(350, 263) },
    };
    for (const auto &scale : scales) {
        SCOPED_TRACE(scale.numerator * 100 + scale.denominator);
        const JpegDecoder::Decoded decoded = JpegDecoder::decode(
            progressive, scale.numerator, scale.denominator, { 120'000, qint64(64) << 20 });
        EXPECT_EQ(decoded.image.size(), scale.size);
        EXPECT_FALSE(decoded.warned);
    }
}

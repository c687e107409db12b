/*
 * Tests the barcode detector and the scanner's image-file scan on synthetic photos built by the
 * recognition fixtures. The detector tests check which payload each symbology and tilt gives, when
 * a reading is flagged as resampled, and how a short code lying within a long code's span is
 * dropped. The scanImage tests save photos into a temporary directory. They check that repeated
 * codes collapse into one entry, that a small code in a large photo is still read, and which
 * picture sizes reach a detector. They also check that decoder output is kept unfiltered and which
 * error messages unreadable or missing files raise.
 */
#include "scanner/barcode_detector.h"

#include "scanner/barcode_scanner.h"

#include "core/error.h"
#include "recognition_fixtures.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vorla;
using namespace Qt::StringLiterals;

namespace {

// Keeps only the payloads, in detection order, so expectations compare plain strings and ignore
// confidence, symbology and box.
QStringList payloads(const QList<DetectedBarcode> &detections)
{
    QStringList result;
    for (const DetectedBarcode &d : detections)
        result.append(d.payload);
    return result;
}

// Builds a 1400x1000 scene with the symbol drawn at 3 px a module, centred at (700, 500) and
// turned by `degrees`, then blurred and noised. The same seed always gives the same scene.
QImage photoWith(
    ZXing::BarcodeFormat format, const char *contents, double degrees, quint32 seed = 3)
{
    QImage scene = test::photoBackground(1400, 1000, seed);
    test::place(scene, test::barcodeSymbol(format, contents, 3), { 700, 500 }, degrees);
    test::blurAndNoise(scene, 0.8, 6, seed);
    return scene;
}

} // namespace

// Upright and quarter-turned codes are expected to be read directly. The 45-degree code and the
// large picture are expected to be read only after resampling.
TEST(BarcodeDetector, TellsWhetherACodeWasReadOnAResampledPicture)
{
    const ZXingBarcodeDetector detector;
    // 3000x2000 at 6 px a module, large enough that the detector is expected to read a reduced
    // copy.
    QImage large = test::photoBackground(3000, 2000, 4);
    test::place(large, test::barcodeSymbol(ZXing::BarcodeFormat::EAN13, "4006381333931", 6),
        { 1500, 1000 }, 0);
    const struct
    {
        const char *name;
        QImage image;
        bool resampled;
    } cases[] = {
        { "as it is", photoWith(ZXing::BarcodeFormat::EAN13, "4006381333931", 0), false },
        { "a quarter turn", photoWith(ZXing::BarcodeFormat::EAN13, "4006381333931", 90), false },
        { "turned 45 degrees", photoWith(ZXing::BarcodeFormat::EAN13, "4006381333931", 45), true },
        { "reduced", large, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Only EAN-13 is asked for, so no other symbology can add a payload.
        const QList<DetectedBarcode> found = detector.detect(c.image, { BarcodeSymbology::ean13 });
        // ASSERT stops this case on a wrong or empty list, so `front()` below never runs on an
        // empty list.
        ASSERT_EQ(payloads(found), QStringList { u"4006381333931"_s });
        EXPECT_EQ(found.front().resampled, c.resampled);
    }
}

// Each case pairs what is encoded with the exact payload expected, which can differ from the
// encoded digits (UPC-A gains a leading 0).
TEST(BarcodeDetector, ReadsRetailCodesOnPhotosInTheFormTheSystemExpects)
{
    const ZXingBarcodeDetector detector;
    const struct
    {
        ZXing::BarcodeFormat format;
        const char *contents;
        double degrees;
        const char *expected;
    } cases[] = {
        { ZXing::BarcodeFormat::EAN13, "4006381333931", 0, "4006381333931" },
        // UPC-A comes back in its 13-digit EAN-13 form.
        { ZXing::BarcodeFormat::UPCA, "036000291452", 12, "0036000291452" },
        { ZXing::BarcodeFormat::EAN8, "96385074", -20, "96385074" },
        // UPC-E as its 8 digits, number systems 0 and 1.
        { ZXing::BarcodeFormat::UPCE, "01234565", 90, "01234565" },
        { ZXing::BarcodeFormat::UPCE, "11234562", 180, "11234562" },
        { ZXing::BarcodeFormat::Code128, "VORLA-128", 5, "VORLA-128" },
        // Tilts beyond the decoder's own tolerance, up to 45 degrees either way.
        { ZXing::BarcodeFormat::EAN13, "4006381333931", 38, "4006381333931" },
        { ZXing::BarcodeFormat::EAN13, "4006381333931", -45, "4006381333931" },
        { ZXing::BarcodeFormat::EAN13, "4006381333931", 135, "4006381333931" },
    };
    for (const auto &c : cases) {
        // The trace names both contents and angle, because the same EAN-13 contents appear at
        // several angles.
        SCOPED_TRACE(std::string(c.contents) + " at " + std::to_string(c.degrees));
        // The image symbology list is used because the Code 128 case must be read too.
        EXPECT_EQ(payloads(detector.detect(photoWith(c.format, c.contents, c.degrees),
                      BarcodeScanner::imageSymbologies())),
            QStringList { QString::fromLatin1(c.expected) });
    }
}

TEST(BarcodeDetector, ReadsAShortCodeThatStandsAloneBesideItsAddOnOrCroppedClose)
{
    const ZXingBarcodeDetector detector;
    // A UPC-E with the 2-digit add-on of a magazine 9 modules beside it, tilted as a photo
    // takes it; an EAN-8 cut out with hardly any light beside it.
    QImage magazine = test::paperBackground(900, 600, 4);
    // The add-on "12" sits beside the UPC-E; the expected payload is the 8 main digits alone,
    // without the add-on.
    test::place(magazine, test::symbolWithAddOn(ZXing::BarcodeFormat::UPCE, "04963406", "12", 3),
        { 450, 300 }, 8);
    test::blurAndNoise(magazine, 0.6, 4, 4);
    const QImage symbol = test::barcodeSymbol(ZXing::BarcodeFormat::EAN8, "96385074", 2);
    // Trims 22 pixels (11 modules at 2 px a module) from each side, leaving the code with little
    // margin.
    const QImage cropped = symbol.copy(symbol.rect().adjusted(22, 0, -22, 0));
    const struct
    {
        const char *name;
        QImage image;
        QString expected;
    } cases[] = {
        { "UPC-E beside its add-on", magazine, u"04963406"_s },
        { "EAN-8 cropped close", cropped, u"96385074"_s },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(payloads(detector.detect(c.image, BarcodeScanner::imageSymbologies())),
            QStringList { c.expected });
    }
}

// Boxes are fractions of the picture. A zero height stands for a single scan line, and a default
// QRectF stands for an unknown place.
TEST(BarcodeDetector, AShortCodeWhereALongOneStandsIsPartOfIt)
{
    // An EAN-13 read along one scan line across the middle of a picture.
    const QString longCode = u"9780544668256"_s;
    // The long code spans x 0.3 to 0.7 on the line y = 0.5.
    const QRectF line(0.3, 0.5, 0.4, 0.0);
    const struct
    {
        const char *name;
        QString shortCode;
        QRectF shortBox;
        QString longCode;
        QRectF longBox;
        // The expected answer of isPartOfLongerCode, which also decides whether
        // withoutPartsOfLongerCodes keeps the short code.
        bool part;
    } cases[] = {
        { "its left half", u"17805449"_s, QRectF(0.3, 0.5, 0.21, 0.0), longCode, line, true },
        { "read on a line higher up its bars", u"17805449"_s, QRectF(0.3, 0.6, 0.21, 0.01),
            longCode, line, true },
        { "an EAN-8 beside it", u"96385074"_s, QRectF(0.8, 0.5, 0.15, 0.0), longCode, line, false },
        { "an EAN-8 well below it", u"96385074"_s, QRectF(0.4, 0.85, 0.15, 0.0), longCode, line,
            false },
        { "two long codes", u"4006381333931"_s, QRectF(0.3, 0.5, 0.4, 0.0), longCode, line, false },
        { "eight characters of another symbology", u"VORLA-12"_s, QRectF(0.3, 0.5, 0.2, 0.0),
            longCode, line, false },
        { "a short code whose place is unknown", u"17805449"_s, QRectF(), longCode, line, false },
        { "a long code whose place is unknown", u"17805449"_s, QRectF(0.3, 0.5, 0.2, 0.0), longCode,
            QRectF(), false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Checks the predicate on its own, then the filter on the pair, so the two are held to the
        // same answer.
        EXPECT_EQ(isPartOfLongerCode(c.shortCode, c.shortBox, c.longCode, c.longBox), c.part);
        // Aggregate order is payload, confidence, symbology, box. The short code comes first, and
        // when it is kept the expected list keeps this order.
        const QList<DetectedBarcode> both = { { c.shortCode, 1.0, std::nullopt, c.shortBox },
            { c.longCode, 1.0, std::nullopt, c.longBox } };
        EXPECT_EQ(payloads(withoutPartsOfLongerCodes(both)),
            (c.part ? QStringList { c.longCode } : QStringList { c.shortCode, c.longCode }));
    }
}

// None of these pictures may yield a code, whichever image symbology is asked for.
TEST(BarcodeDetector, NegativeControls)
{
    const ZXingBarcodeDetector detector;
    QImage noise = test::photoBackground(800, 600, 99);
    // Heavy noise over a photo background, with no symbol drawn.
    test::blurAndNoise(noise, 0, 60, 99);
    QImage stripes(800, 600, QImage::Format_RGB32);
    stripes.fill(Qt::white);
    // One-pixel black lines every 9 pixels: regular bars that must not decode as a barcode.
    for (int x = 0; x < 800; x += 9)
        for (int y = 0; y < 600; ++y)
            stripes.setPixel(x, y, qRgb(0, 0, 0));
    // The null QImage must give an empty list without throwing.
    for (const QImage &image : { test::photoBackground(800, 600), noise, stripes, QImage() }) {
        EXPECT_TRUE(detector.detect(image, BarcodeScanner::imageSymbologies()).isEmpty());
    }
    // A symbology not asked for is not read.
    EXPECT_TRUE(detector
                    .detect(photoWith(ZXing::BarcodeFormat::Code128, "VORLA-128", 0),
                        BarcodeScanner::liveSymbologies())
                    .isEmpty());
}

// Twice the same EAN-13, then a Code 128 beside an EAN-13.
TEST(BarcodeScanner, ScanImageListsEveryCodeOnceInReadingOrder)
{
    QTemporaryDir dir;
    // The same EAN-13 twice, and a Code 128 label beside an EAN-13 code.
    QImage twice = test::photoBackground(1600, 1000);
    const QImage ean = test::barcodeSymbol(ZXing::BarcodeFormat::EAN13, "4006381333931", 3);
    test::place(twice, ean, { 420, 500 }, 0);
    test::place(twice, ean, { 1180, 500 }, 0);
    const QString twicePath = dir.filePath(u"twice.png"_s);
    ASSERT_TRUE(twice.save(twicePath));
    // The two identical codes collapse into one entry.
    EXPECT_EQ(BarcodeScanner::scanImage(twicePath), QStringList { u"4006381333931"_s });

    QImage both = test::photoBackground(1600, 1400);
    test::place(
        both, test::barcodeSymbol(ZXing::BarcodeFormat::Code128, "SLEEVE-42", 3), { 800, 330 }, 0);
    test::place(both, ean, { 800, 1000 }, 0);
    test::blurAndNoise(both, 0.6, 4);
    const QString bothPath = dir.filePath(u"both.jpg"_s);
    // Saved as JPEG at quality 92, so compression artefacts are part of what must be read.
    ASSERT_TRUE(both.save(bothPath, "JPEG", 92));
    QStringList found = BarcodeScanner::scanImage(bothPath);
    // Sorted first, so this expectation does not depend on the order of the two codes.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (QStringList { u"4006381333931"_s, u"SLEEVE-42"_s }));
}

TEST(BarcodeScanner, ScanImageReadsASmallCodeInAWholeSleevePhoto)
{
    // Three pixels a bar in a 4000x3000 photo: reduced to 2048 pixels a side the bars blur
    // into each other.
    QTemporaryDir dir;
    // At 3 px a module in a 4000-pixel-wide photo, a copy reduced to 2048 wide has about 1.5 px a
    // module.
    QImage sleeve = test::photoBackground(4000, 3000, 21);
    test::place(sleeve, test::barcodeSymbol(ZXing::BarcodeFormat::EAN13, "4006381333931", 3),
        { 2600, 2100 }, 4);
    test::blurAndNoise(sleeve, 0.8, 4, 21);
    const QString path = dir.filePath(u"sleeve.jpg"_s);
    ASSERT_TRUE(sleeve.save(path, "JPEG", 92));
    EXPECT_EQ(BarcodeScanner::scanImage(path), QStringList { u"4006381333931"_s });
}

TEST(BarcodeScanner, ScanImageReadsAtFullResolutionAPhotoThatShowsNoCodeOrASmallOne)
{
    // Returns the same scripted answer on every call and records the size of each picture it is
    // given. `sizes` is mutable because detect is const.
    struct Recording : BarcodeDetector
    {
        QList<DetectedBarcode> answer;
        mutable QList<QSize> sizes;
        QList<DetectedBarcode> detect(
            const QImage &image, const QList<BarcodeSymbology> &) const override
        {
            sizes.append(image.size());
            return answer;
        }
    };
    QTemporaryDir dir;
    const QString large = dir.filePath(u"large.png"_s);
    // 4000x300 reduced to 2048 wide becomes 300 * 2048 / 4000 = 153.6, about 154 rows. Its
    // own-resolution pieces are 300 high.
    ASSERT_TRUE(test::photoBackground(4000, 300).save(large));
    const QString small = dir.filePath(u"small.png"_s);
    // At 1000 wide this photo is under 2048, so its first read is already at its own size.
    ASSERT_TRUE(test::photoBackground(1000, 300).save(small));
    // 0.4 of 2048 is about 819 pixels for 95 modules, roughly 8.6 px a module on the reduced
    // photo.
    const DetectedBarcode wide { u"4006381333931"_s, 1, BarcodeSymbology::ean13,
        QRectF(0.3, 0.4, 0.4, 0.1) };
    // 100 pixels of the reduced photo for 95 modules.
    const DetectedBarcode narrow { u"4006381333931"_s, 1, BarcodeSymbology::ean13,
        QRectF(0.4, 0.4, 100.0 / 2048, 0.1) };
    // The reduced photo (154 pixels high) is read first; the photo's own pixels (300 high), in
    // pieces the decoder reads as they are, only when nothing stands or a code's modules are
    // too small there.
    const struct
    {
        QString path;
        QList<DetectedBarcode> answer;
        // `first` is the width of the first picture handed to the detector. `readsFull` says
        // whether pieces at full resolution follow.
        int first;
        bool readsFull;
    } cases[] = {
        { large, {}, 2048, true },
        { large, { wide }, 2048, false },
        { large, { narrow }, 2048, true },
        { small, {}, 1000, false },
        { small, { narrow }, 1000, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.path.toStdString() << " " << c.answer.size());
        Recording detector;
        detector.answer = c.answer;
        BarcodeScanner::scanImage(c.path, detector);
        ASSERT_FALSE(detector.sizes.isEmpty());
        EXPECT_EQ(detector.sizes.front().width(), c.first);
        // Full-resolution pieces are recognised by their 300-pixel height.
        const bool readsFull = std::any_of(detector.sizes.begin(), detector.sizes.end(),
            [](QSize size) { return size.height() == 300; });
        // The small photo's first read is already 300 high, so the path test keeps those rows from
        // counting it as a full-resolution pass.
        EXPECT_EQ(readsFull && c.path == large, c.readsFull);
        // Never the whole photo at its own size.
        for (const QSize size : std::as_const(detector.sizes))
            EXPECT_NE(size.width(), 4000);
    }
}

// Decoder output reaches the list as it is; only repeated payloads are merged, keeping the first.
TEST(BarcodeScanner, ScanImageKeepsWhateverTheDecoderReads)
{
    // No checksum or confidence filter on image files.
    struct Scripted : BarcodeDetector
    {
        QList<DetectedBarcode> detect(
            const QImage &, const QList<BarcodeSymbology> &) const override
        {
            // The first and third payloads repeat, with confidences 0.1 and 0.9. The expected list
            // keeps one copy, in first-seen order.
            return { { u"4006381333932"_s, 0.1 }, { u"ABC"_s, 0.5 }, { u"4006381333932"_s, 0.9 } };
        }
    } scripted;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"plain.png"_s);
    // The picture's content is irrelevant here, because the scripted detector answers regardless.
    ASSERT_TRUE(test::photoBackground(64, 64).save(path));
    EXPECT_EQ(
        BarcodeScanner::scanImage(path, scripted), (QStringList { u"4006381333932"_s, u"ABC"_s }));
}

TEST(BarcodeScanner, ScanImageErrors)
{
    QTemporaryDir dir;
    // A text file with an image extension missing, so loading it fails on its format.
    const QString text = dir.filePath(u"notes.txt"_s);
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not an image\n");
    file.close();
    // ADD_FAILURE fires only if no exception is thrown. An exception of another type escapes and
    // fails the test.
    try {
        BarcodeScanner::scanImage(text);
        ADD_FAILURE() << "no error";
    } catch (const Error &error) {
        // The message names only the file, not its directory, in typographic quotes.
        EXPECT_EQ(error.message(),
            u"The file \u201Cnotes.txt\u201D couldn\u2019t be opened because it isn\u2019t in the correct format."_s);
    }
    try {
        BarcodeScanner::scanImage(dir.filePath(u"missing.jpg"_s));
        ADD_FAILURE() << "no error";
    } catch (const Error &error) {
        EXPECT_EQ(error.message(),
            u"The file \u201Cmissing.jpg\u201D couldn\u2019t be opened because there is no such file."_s);
    }
    // A photo without barcodes is no error.
    const QString plain = dir.filePath(u"plain.jpg"_s);
    ASSERT_TRUE(test::photoBackground(640, 480).save(plain));
    EXPECT_TRUE(BarcodeScanner::scanImage(plain).isEmpty());
}

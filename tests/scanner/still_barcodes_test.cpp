#include "scanner/still_barcodes.h"

#include "generated_barcode_photos.h"
#include "recognition_fixtures.h"
#include "scanner/barcode_scanner.h"
#include "scanner/photo_analyzer.h"
#include "scripted_readings.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vorla;
using test::reading;
using test::ScriptedReadings;
using namespace Qt::StringLiterals;
using StillBarcodes::View;

namespace {

const QString kPrinted = u"4006381333931"_s;
const QString kMisread = u"5901234123457"_s;
const QString kOther = u"9780201379624"_s;
const QList<BarcodeSymbology> kRetail
    = { BarcodeSymbology::ean13, BarcodeSymbology::ean8, BarcodeSymbology::upce };

QStringList payloadsOf(const QList<DetectedBarcode> &barcodes)
{
    QStringList payloads;
    for (const DetectedBarcode &barcode : barcodes)
        payloads.append(barcode.payload);
    return payloads;
}

// A code on a sleeve photographed close, its bars `module` pixels wide.
QImage sleeveWith(const char *code, int module, double degrees, QSize size, quint32 seed = 5)
{
    QImage scene = test::photoBackground(size.width(), size.height(), seed);
    test::place(scene, test::barcodeSymbol(ZXing::BarcodeFormat::EAN13, code, module),
        QPointF(size.width() / 2.0, size.height() / 2.0), degrees);
    return scene;
}

// What stands on a blank picture of `size` read by `detector`, which answers as `script` says.
QStringList readScripted(
    ScriptedReadings &detector, const QList<QList<DetectedBarcode>> &script, QSize size)
{
    detector.script.assign(script.begin(), script.end());
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    return payloadsOf(StillBarcodes::read(picture, kRetail, detector));
}

// A photo of the grid bench, drawn and written into `dir` as a file of its own format; the path
// is empty when it cannot be written.
struct SavedPhoto
{
    test::Photo photo;
    QString path;
};

SavedPhoto savedPhoto(const QTemporaryDir &dir, const char *condition, unsigned seed, int index)
{
    SavedPhoto saved { test::photoOf(condition, seed, index), {} };
    const QString path = dir.filePath(u"%1-%2"_s.arg(seed).arg(index));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(test::encoded(saved.photo)) >= 0)
        saved.path = path;
    return saved;
}

} // namespace

TEST(StillBarcodes, AReadingStandsOnlyWhenASecondViewOfItsPlaceAgrees)
{
    const struct
    {
        const char *name;
        QList<QList<DetectedBarcode>> script; // the picture, then the views of the place in turn
        QStringList kept;
    } cases[] = {
        { "confirmed by the next view", { { reading(kPrinted) }, { reading(kPrinted, true) } },
            { kPrinted } },
        { "confirmed only by a later view",
            { { reading(kPrinted) }, {}, {}, {}, { reading(kPrinted, true) } }, { kPrinted } },
        { "read once, nothing agrees", { { reading(kPrinted) } }, {} },
        { "a resampled reading confirmed at full resolution",
            { { reading(kPrinted, true) }, { reading(kPrinted) } }, { kPrinted } },
        { "a misread gives way to the code two other views and a thresholded one agree on",
            { { reading(kMisread) }, { reading(kPrinted, true) }, {}, { reading(kPrinted, true) },
                { reading(kPrinted, true) } },
            { kPrinted } },
        { "one view alone does not outvote the first reading",
            { { reading(kMisread) }, { reading(kPrinted, true) } }, {} },
        { "three readings, three codes",
            { { reading(kMisread) }, { reading(kPrinted, true) }, { reading(kOther, true) } }, {} },
        { "two codes at one place, each confirmed by a thresholded view",
            { { reading(kPrinted), reading(kOther) }, { reading(kPrinted, true) },
                { reading(kPrinted, true) }, { reading(kOther, true) }, { reading(kOther, true) } },
            { kPrinted, kOther } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedReadings detector;
        detector.script.assign(c.script.begin(), c.script.end());
        QImage picture(1600, 1200, QImage::Format_RGB32);
        picture.fill(Qt::white);
        const QList<DetectedBarcode> found = StillBarcodes::read(picture, kRetail, detector);
        EXPECT_EQ(payloadsOf(found), c.kept);
        // The place is read again as a crop of the picture, not the whole picture.
        for (qsizetype i = 1; i < std::min<qsizetype>(detector.sizes.size(), c.script.size());
             ++i) {
            EXPECT_LT(detector.sizes[i].width(), 2 * 1600 * 0.5) << i;
        }
        // A code that stands keeps the box of the reading that found it.
        for (const DetectedBarcode &barcode : found)
            EXPECT_TRUE(barcode.box.intersects(QRectF(0.45, 0.45, 0.1, 0.1)));
    }
}

TEST(StillBarcodes, FallbacksRunOnlyWhileNothingStands)
{
    const struct
    {
        const char *name;
        QList<QList<DetectedBarcode>> script;
        QStringList kept;
        int pictures;
    } cases[] = {
        // The plain reading, then one view of its place and, its modules under a pixel, the two
        // thresholded views of it.
        { "the plain reading stands", { { reading(kPrinted) }, { reading(kPrinted, true) } },
            { kPrinted }, 4 },
        // The plain reading, the evened-out picture, one view of the place found there and the
        // thresholded ones.
        { "the first fallback finds it", { {}, { reading(kPrinted, true) }, { reading(kPrinted) } },
            { kPrinted }, 5 },
        // The plain reading and the five fallbacks of a picture small enough to enlarge.
        { "nothing anywhere", {}, {}, 6 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedReadings detector;
        EXPECT_EQ(readScripted(detector, c.script, QSize(400, 300)), c.kept);
        EXPECT_EQ(detector.sizes.size(), c.pictures);
        // Without fallbacks the plain reading is all.
        QImage picture(400, 300, QImage::Format_RGB32);
        picture.fill(Qt::white);
        ScriptedReadings plain;
        StillBarcodes::read(picture, kRetail, plain, StillBarcodes::Search::plain);
        EXPECT_EQ(plain.sizes.size(), 1);
    }
}

TEST(StillBarcodes, ViewsMapTheirBoxesBackOntoThePicture)
{
    // A code in the right half of a small picture, read in every view: its box lands where the
    // code stands, whatever the view did to the pixels.
    QImage picture = test::photoBackground(900, 500, 3);
    const QImage symbol = test::barcodeSymbol(ZXing::BarcodeFormat::EAN13, "4006381333931", 2);
    test::place(picture, symbol, QPointF(620, 250), 0);
    const QRectF truth((620 - symbol.width() / 2.0) / 900, (250 - symbol.height() / 2.0) / 500,
        double(symbol.width()) / 900, double(symbol.height()) / 500);
    const ZXingBarcodeDetector detector;
    const View views[] = { View {}, View { .enlarged = true }, View { .turn = 1 },
        View { .turn = -1 }, View { .enlarged = true, .turn = 1 }, View { .evenedLight = true },
        View { .enlarged = true, .evenedLight = true } };
    for (const View &view : views) {
        SCOPED_TRACE(testing::Message() << view.enlarged << view.turn << view.evenedLight);
        const QList<DetectedBarcode> found
            = StillBarcodes::readView(picture, picture.rect(), view, kRetail, detector);
        ASSERT_EQ(payloadsOf(found), QStringList { kPrinted });
        EXPECT_TRUE(truth.contains(found.front().box.center()));
        EXPECT_EQ(found.front().resampled, view != View {});
    }
    // A view of part of the picture gives boxes on the whole picture.
    const QRect right(450, 0, 450, 500);
    const QList<DetectedBarcode> found
        = StillBarcodes::readView(picture, right, View { .turn = -1 }, kRetail, detector);
    ASSERT_EQ(payloadsOf(found), QStringList { kPrinted });
    EXPECT_TRUE(truth.contains(found.front().box.center()));
}

namespace {

// Glare across a code: one side washed out, the other in shadow.
QImage glaredSleeve()
{
    QImage glare = sleeveWith("4006381333931", 2, 0, QSize(500, 300));
    {
        QPainter painter(&glare);
        QLinearGradient light(0, 0, 500, 0);
        light.setColorAt(0, QColor(255, 255, 255, 245));
        light.setColorAt(0.45, QColor(255, 255, 255, 0));
        light.setColorAt(1, QColor(0, 0, 0, 250));
        painter.fillRect(glare.rect(), light);
    }
    test::blurAndNoise(glare, 0.5, 3);
    return glare;
}

} // namespace

TEST(StillBarcodes, RealEngineReadsACodeInGlareThePlainReadingMisses)
{
    const ZXingBarcodeDetector detector;
    const QImage glare = glaredSleeve();
    EXPECT_TRUE(
        StillBarcodes::read(glare, kRetail, detector, StillBarcodes::Search::plain).isEmpty());
    EXPECT_EQ(payloadsOf(StillBarcodes::read(glare, kRetail, detector)), QStringList { kPrinted });
}

TEST(StillBarcodes, TheImageScanAndThePhotoAnalysisReadAlike)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"glare.png"_s);
    ASSERT_TRUE(glaredSleeve().save(path));
    EXPECT_EQ(BarcodeScanner::scanImage(path), QStringList { kPrinted });
    QStringList analysed;
    for (const PhotoAnalyzer::DetectedCode &code : PhotoAnalyzer::detectBarcodes(
             PhotoAnalyzer::loadUpright(path), PhotoAnalyzer::defaultEngines()))
        analysed.append(code.payload);
    EXPECT_EQ(analysed, QStringList { kPrinted });
}

TEST(StillBarcodes, NegativeControls)
{
    const ZXingBarcodeDetector detector;
    QImage noise = test::photoBackground(400, 300, 99);
    test::blurAndNoise(noise, 0, 60, 99);
    QImage stripes(400, 300, QImage::Format_RGB32);
    stripes.fill(Qt::white);
    for (int x = 0; x < 400; x += 7) {
        for (int y = 0; y < 300; ++y)
            stripes.setPixel(x, y, qRgb(0, 0, 0));
    }
    for (const QImage &picture : { test::photoBackground(400, 300), noise, stripes, QImage() })
        EXPECT_TRUE(StillBarcodes::read(picture, kRetail, detector).isEmpty());
}

namespace {

// A long code on the back of a book or a sleeve, photographed turned, soft and small: the
// symbol drawn `module` pixels a bar on paper.
struct LongCode
{
    ZXing::BarcodeFormat format;
    const char *code; // as the writer takes it: 13 digits for EAN-13, 12 for UPC-A
    const char *addOn;
    double module;
    double degrees;
    double blur;
    quint32 seed;
};

QImage photoOf(const LongCode &c)
{
    QImage photo = test::paperBackground(900, 700, c.seed);
    test::place(photo, test::symbolWithAddOn(c.format, c.code, c.addOn, 6), QPointF(450, 350),
        c.degrees, c.module / 6);
    test::blurAndNoise(photo, c.blur, 6, c.seed);
    return photo;
}

QString payloadOf(const LongCode &c)
{
    const QString code = QString::fromLatin1(c.code);
    return c.format == ZXing::BarcodeFormat::UPCA ? u'0' + code : code;
}

// The left half of an EAN-13 symbol whose first digit is not 0 has the bars of a UPC-E symbol
// of number system 1; for about one code in ten its check digit fits too.
const LongCode kLeftHalfIsAUpcE { ZXing::BarcodeFormat::EAN13, "9780544668256", "", 1.5, 45, 0, 1 };

} // namespace

TEST(StillBarcodes, ALongCodeIsNeverReadAsAShortOne)
{
    const LongCode cases[] = {
        kLeftHalfIsAUpcE,
        { ZXing::BarcodeFormat::EAN13, "9780544668256", "52000", 1.25, 50, 0.6, 2 },
        { ZXing::BarcodeFormat::EAN13, "9780544668256", "12", 2, 40, 1, 1 },
        { ZXing::BarcodeFormat::EAN13, "9781028070381", "", 1.75, 45, 0.6, 2 },
        { ZXing::BarcodeFormat::EAN13, "9781028070381", "90000", 1, 10, 0, 1 },
        { ZXing::BarcodeFormat::EAN13, "9780544668256", "", 2, 80, 1.4, 2 },
        { ZXing::BarcodeFormat::EAN13, "4006381333931", "", 1.5, 30, 0.6, 1 },
        { ZXing::BarcodeFormat::EAN13, "4006381333931", "05", 1.25, 60, 1, 2 },
        { ZXing::BarcodeFormat::UPCA, "036000291452", "", 1.5, 45, 0.6, 1 },
        { ZXing::BarcodeFormat::UPCA, "036000291452", "12345", 2, 20, 1, 2 },
        { ZXing::BarcodeFormat::UPCA, "012345678905", "24", 1.25, 70, 0, 1 },
        { ZXing::BarcodeFormat::UPCA, "012345678905", "", 1, 35, 1.4, 2 },
    };
    const ZXingBarcodeDetector detector;
    for (const LongCode &c : cases) {
        SCOPED_TRACE(testing::Message()
            << c.code << "+" << c.addOn << " " << c.module << " px a module, " << c.degrees
            << " degrees, blur " << c.blur << ", paper " << c.seed);
        // Where anything stands, it is the long code.
        for (const QString &payload :
            payloadsOf(StillBarcodes::read(photoOf(c), kRetail, detector)))
            EXPECT_EQ(payload, payloadOf(c));
    }
}

TEST(StillBarcodes, TheImageScanAndThePhotoAnalysisDoNotReadPartOfALongCode)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"book.png"_s);
    ASSERT_TRUE(photoOf(kLeftHalfIsAUpcE).save(path));
    for (const QString &payload : BarcodeScanner::scanImage(path))
        EXPECT_EQ(payload, payloadOf(kLeftHalfIsAUpcE));
    for (const PhotoAnalyzer::DetectedCode &code : PhotoAnalyzer::detectBarcodes(
             PhotoAnalyzer::loadUpright(path), PhotoAnalyzer::defaultEngines()))
        EXPECT_EQ(code.payload, payloadOf(kLeftHalfIsAUpcE));
}

TEST(StillBarcodes, AShortCodeReadWhereALongOneStandsGivesWayToIt)
{
    // The UPC-E a view reads off the left half of an EAN-13, and the EAN-13 itself; boxes of
    // the whole picture, or of the crop around the short code that the other views read.
    const QString shortCode = u"17805449"_s;
    const QString longCode = u"9780544668256"_s;
    const DetectedBarcode upce
        = test::readingAt(shortCode, BarcodeSymbology::upce, QRectF(0.3, 0.45, 0.2, 0.02), false);
    const DetectedBarcode ean13
        = test::readingAt(longCode, BarcodeSymbology::ean13, QRectF(0.3, 0.45, 0.4, 0.02), false);
    const DetectedBarcode apart
        = test::readingAt(shortCode, BarcodeSymbology::upce, QRectF(0.05, 0.85, 0.1, 0.02), false);
    const DetectedBarcode ean13InCrop
        = test::readingAt(longCode, BarcodeSymbology::ean13, QRectF(0.1, 0.45, 0.8, 0.1));
    const DetectedBarcode upceInCrop
        = test::readingAt(shortCode, BarcodeSymbology::upce, QRectF(0.1, 0.45, 0.4, 0.1));
    const struct
    {
        const char *name;
        QList<QList<DetectedBarcode>> script;
        QStringList kept;
    } cases[] = {
        { "another view of its place reads the long code, a later one agrees",
            { { upce }, { ean13InCrop }, { upceInCrop }, { ean13InCrop } }, { longCode } },
        { "another view of its place reads the long code once",
            { { upce }, { ean13InCrop }, { upceInCrop } }, {} },
        { "both read at one place, each confirmed",
            { { upce, ean13 }, { upceInCrop }, { ean13InCrop } }, { longCode } },
        { "a short code apart from the long one stands",
            { { apart, ean13 }, { upceInCrop }, { ean13InCrop } }, { shortCode, longCode } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedReadings detector;
        EXPECT_EQ(readScripted(detector, c.script, QSize(1600, 1200)), c.kept);
    }
}

TEST(StillBarcodes, TheImageScanGivesNoMisreadOfCodesAtAboutTwoPixelsAModule)
{
    // Photos of the grid bench, each of which the scan once reported as another code whose check
    // digit fits: the right half's 7s and 8s read as 1s and 2s, the left half's parity as all
    // odd. Drawn by condition, seed and number; the right code, or nothing, stands.
    const struct
    {
        const char *condition;
        unsigned seed;
        int index;
        bool read;
    } cases[] = {
        { "2.00 px upright", 303, 75, true }, // EAN-13, JPEG 90, once 0886186691245
        { "2.00 px upright", 303, 19, true }, // PNG, blur 0.88, once 0563538320144
        { "2.00 px, 0-12 deg", 101, 55, true }, // 6.6 degrees, once 0737715964630
        { "2.00 px, 0-12 deg", 101, 96, true }, // EAN-8, once 85709119
        { "44-48 deg, 2 px", 404, 4, true }, // 44.2 degrees, once 0417746344174
        { "44-48 deg, 2 px", 404, 64, false }, // 46.1 degrees, once 0412279111323
        { "beside itself, 2 px", 505, 0, false }, // once two wrong codes
        { "beside itself, 2 px", 505, 42, false }, // once 3938139537289
        { "12 MP, 1.2-3.5 px", 606, 12, true }, // an EAN-8 at 1.43 px a module, once lost
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        const auto [photo, path] = savedPhoto(dir, c.condition, c.seed, c.index);
        SCOPED_TRACE(testing::Message() << c.condition << " #" << c.index << ": "
                                        << photo.description << ", " << photo.truth);
        ASSERT_FALSE(path.isEmpty());
        const QStringList expected
            = c.read ? QStringList { QString::fromStdString(photo.truth) } : QStringList {};
        EXPECT_EQ(BarcodeScanner::scanImage(path), expected);
    }
}

TEST(StillBarcodes, ASymbolPrintedWithAWrongCheckDigitGivesNoCode)
{
    // Photos of the grid bench, each a symbol whose printed check digit is wrong and which the
    // scan once read as a neighbouring number whose check digit fits: a 1 taken for a 7 or a
    // 2 for an 8 (equal in bars and spaces, told apart only by their widths), or another
    // number system. Most lines across such a symbol read its printed digits, which fail; the
    // photo analysis reads as the scan does.
    const struct
    {
        const char *condition;
        unsigned seed;
        int index;
        const char *once;
    } cases[] = {
        { "wrong check digit, 1.5-3.5 px", 808, 97, "95648910" }, // EAN-8 95648970, 1.92 px
        { "wrong check digit, 1.5-3.5 px", 808, 57, "07201011" }, // EAN-8 07201017, 2.03 px
        { "wrong check digit, 1.5-3.5 px", 808, 59, "0728136431191" }, // UPC-A, 1s and 7s
        { "wrong check digit, 1.5-3.5 px", 808, 22, "27989180" }, // EAN-8 21989180, 2.32 px
        { "wrong check digit, 1.5-3.5 px", 808, 152, "0003856208569" }, // UPC-A, an 8 as 2
        { "wrong check digit, 1.5-3.5 px", 808, 86, "08807728" }, // UPC-E 08802794, 2.89 px
        { "wrong check digit, 1.5-3.5 px", 808, 84, "0425203192282" }, // UPC-A, 3.00 px
        { "wrong check, sharp 3-3.5 px", 909, 63, "1839202148109" }, // EAN-13, 3.05 px
        { "wrong check, sharp 3-3.5 px", 909, 83, "05117857" }, // UPC-E 05747852, 3.14 px
        { "wrong check, sharp 3-3.5 px", 909, 67, "4241777051086" }, // EAN-13, 3.23 px
        { "wrong check, sharp 3-3.5 px", 909, 72, "03117916" }, // UPC-E 03817942, 3.34 px
        { "wrong check, sharp 3-3.5 px", 909, 10, "34272527" }, // EAN-8 34278527, 3.40 px
        { "wrong check, sharp 3-3.5 px", 909, 64, "1772766812645" }, // EAN-13, 3.42 px
        { "wrong check, sharp 3-3.5 px", 909, 118, "0996807397071" }, // UPC-A, 3.43 px
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        const auto [photo, path] = savedPhoto(dir, c.condition, c.seed, c.index);
        SCOPED_TRACE(testing::Message()
            << c.condition << " #" << c.index << ": " << photo.description << ", once " << c.once);
        ASSERT_FALSE(path.isEmpty());
        EXPECT_EQ(BarcodeScanner::scanImage(path), QStringList {});
        EXPECT_TRUE(PhotoAnalyzer::detectBarcodes(
            PhotoAnalyzer::loadUpright(path), PhotoAnalyzer::defaultEngines())
                        .isEmpty());
    }
}

TEST(StillBarcodes, APlaceWhereReadingsDisagreeGivesACodeOnlyAThresholdedViewConfirms)
{
    // Large modules (the box is 640 pixels for 95), so only a dispute calls for the thresholded
    // views: read after the views of the place, then the place at three other scales.
    const auto at = [](const QString &payload) {
        return test::readingAt(payload, BarcodeSymbology::ean13, QRectF(0.3, 0.45, 0.4, 0.02));
    };
    const DetectedBarcode printed = at(kPrinted);
    const DetectedBarcode misread = at(kMisread);
    const struct
    {
        const char *name;
        // The picture, the views of the place up to the one that confirms, the two thresholded
        // views, the three other scales.
        QList<QList<DetectedBarcode>> script;
        QStringList kept;
        int pictures; // read in all, where it tells something: none unasked for
    } cases[] = {
        { "undisputed: no thresholded view", { { printed }, { printed } }, { kPrinted }, 2 },
        { "disputed, a thresholded view agrees",
            { { printed }, { misread }, { printed }, { printed } }, { kPrinted }, 4 },
        { "disputed, the second thresholded view agrees",
            { { printed }, { misread }, { printed }, {}, { printed } }, { kPrinted }, 5 },
        { "disputed, nothing confirms", { { printed }, { misread }, { printed } }, {}, 0 },
        { "disputed, the thresholded views read the other code: it stands",
            { { printed }, { misread }, { printed }, { misread }, { misread } }, { kMisread },
            0 },
        { "disputed, the thresholded views read nothing, two other scales agree",
            { { printed }, { misread }, { printed }, {}, {}, { printed }, {}, { printed } },
            { kPrinted }, 8 },
        { "disputed, one other scale agrees",
            { { printed }, { misread }, { printed }, {}, {}, { printed } }, {}, 0 },
        { "two codes read at one place, the thresholded views read one",
            { { printed, misread }, { printed }, { printed }, { misread }, { printed },
                { printed } },
            { kPrinted }, 0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedReadings detector;
        EXPECT_EQ(readScripted(detector, c.script, QSize(1600, 1200)), c.kept);
        if (c.pictures > 0) {
            EXPECT_EQ(detector.sizes.size(), c.pictures);
        }
    }
}

TEST(StillBarcodes, ACodeOfSmallModulesStandsOnlyWhenNoThresholdedViewReadsAnother)
{
    // 1.7 pixels a module: every code goes through the thresholded views.
    const struct
    {
        const char *name;
        QList<QList<DetectedBarcode>> script;
        QStringList kept;
    } cases[] = {
        { "a thresholded view agrees", { { reading(kPrinted) }, { reading(kPrinted, true) },
                                            { reading(kPrinted, true) } },
            { kPrinted } },
        { "the thresholded views read nothing",
            { { reading(kPrinted) }, { reading(kPrinted, true) } }, { kPrinted } },
        { "the thresholded views read another code",
            { { reading(kMisread) }, { reading(kMisread, true) }, { reading(kPrinted, true) },
                { reading(kPrinted, true) } },
            {} },
        { "another code, but most other scales agree",
            { { reading(kPrinted) }, { reading(kPrinted, true) }, { reading(kMisread, true) },
                {}, { reading(kPrinted) }, { reading(kPrinted) } },
            { kPrinted } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedReadings detector;
        EXPECT_EQ(readScripted(detector, c.script, QSize(1600, 1200)), c.kept);
    }
}

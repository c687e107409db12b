#include "scanner/still_barcodes.h"

#include "recognition_fixtures.h"
#include "scripted_readings.h"
#include "scanner/barcode_scanner.h"
#include "scanner/photo_analyzer.h"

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
        { "a misread gives way to the code two other views agree on",
            { { reading(kMisread) }, { reading(kPrinted, true) }, {}, { reading(kPrinted, true) } },
            { kPrinted } },
        { "one view alone does not outvote the first reading",
            { { reading(kMisread) }, { reading(kPrinted, true) } }, {} },
        { "three readings, three codes",
            { { reading(kMisread) }, { reading(kPrinted, true) }, { reading(kOther, true) } }, {} },
        { "two codes, each confirmed",
            { { reading(kPrinted), reading(kOther) }, { reading(kPrinted, true) },
                { reading(kOther, true) } },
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
        // The plain reading, then one view of its place.
        { "the plain reading stands", { { reading(kPrinted) }, { reading(kPrinted, true) } },
            { kPrinted }, 2 },
        // The plain reading, the evened-out picture, one view of the place found there.
        { "the first fallback finds it", { {}, { reading(kPrinted, true) }, { reading(kPrinted) } },
            { kPrinted }, 3 },
        // The plain reading and the five fallbacks of a picture small enough to enlarge.
        { "nothing anywhere", {}, {}, 6 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedReadings detector;
        detector.script.assign(c.script.begin(), c.script.end());
        QImage picture(400, 300, QImage::Format_RGB32);
        picture.fill(Qt::white);
        EXPECT_EQ(payloadsOf(StillBarcodes::read(picture, kRetail, detector)), c.kept);
        EXPECT_EQ(detector.sizes.size(), c.pictures);
        // Without fallbacks the plain reading is all.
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

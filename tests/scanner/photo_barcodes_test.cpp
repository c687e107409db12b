#include "scanner/photo_barcodes.h"

#include "photo_fixtures.h"
#include "scanner/photo_geometry.h"
#include "scanner/photo_reading.h"
#include "scripted_readings.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace vorla;
using test::reading;
using test::ScriptedReadings;
using namespace Qt::StringLiterals;
using PhotoAnalyzer::DetectedCode;

namespace {

const QString kPrinted = u"4006381333931"_s;
const QString kMisread = u"5901234123457"_s;
const QString kOther = u"9780201379624"_s;

QStringList payloadsOf(const QList<DetectedCode> &codes)
{
    QStringList payloads;
    for (const DetectedCode &code : codes)
        payloads.append(code.payload);
    return payloads;
}

// A code printed where the photo is black: read whole wherever a picture shows all of it, and
// like a small code, lost on a picture the decoder would reduce.
class PrintedCode : public BarcodeDetector
{
public:
    QList<DetectedBarcode> detect(
        const QImage &image, const QList<BarcodeSymbology> &) const override
    {
        {
            std::lock_guard guard(lock);
            pictures.append(image.size());
        }
        if (std::max(image.width(), image.height()) > PhotoAnalyzer::kBarcodeTileSide)
            return {};
        QRect dark;
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qGray(image.pixel(x, y)) < 16) {
                    dark |= QRect(x, y, 1, 1);
                    ++count;
                }
            }
        }
        if (count < side * side)
            return {};
        return { { kPrinted, 1.0, BarcodeSymbology::ean13,
            QRectF(double(dark.x()) / image.width(), double(dark.y()) / image.height(),
                double(dark.width()) / image.width(), double(dark.height()) / image.height()),
            false } };
    }
    int side = 0;
    mutable QList<QSize> pictures;
    mutable std::mutex lock;
};

} // namespace

TEST(PhotoBarcodes, ACodeStandsOnlyWhenASecondReadingOfItsPlaceAgrees)
{
    const struct
    {
        const char *name;
        QList<QList<DetectedBarcode>> script; // the photo, then views of the place in turn
        QStringList kept;
    } cases[] = {
        { "read as it is, confirmed by another view",
            { { reading(kPrinted, false) }, { reading(kPrinted, true) } }, { kPrinted } },
        { "read once only", { { reading(kPrinted, true) } }, {} },
        { "reduced, confirmed at full resolution",
            { { reading(kPrinted, true) }, { reading(kPrinted, false) } }, { kPrinted } },
        { "misread on the reduced photo, its place agrees twice on the printed code and so does a "
          "thresholded view",
            { { reading(kMisread, true) }, { reading(kPrinted, false) },
                { reading(kPrinted, true) }, { reading(kPrinted, true) } },
            { kPrinted } },
        { "three readings, three codes",
            { { reading(kMisread, true) }, { reading(kPrinted, true) }, { reading(kOther, true) } },
            {} },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto detector = std::make_shared<ScriptedReadings>();
        detector->script.assign(c.script.begin(), c.script.end());
        QImage photo(4000, 3000, QImage::Format_RGB32);
        photo.fill(Qt::white);
        const QList<DetectedCode> codes
            = PhotoAnalyzer::detectBarcodes(photo, { nullptr, detector, nullptr });
        EXPECT_EQ(payloadsOf(codes), c.kept);
        // The place is read as a crop of the photo, at most as large as the decoder reads it,
        // not the photo again.
        for (qsizetype i = 1; i < c.script.size(); ++i)
            EXPECT_LE(detector->sizes[i].width(), 2048);
    }
}

TEST(PhotoBarcodes, TilesReadALargeRegionAsItIsAndHoldEverySmallCodeWhole)
{
    const struct
    {
        QRect area;
        int tiles;
    } cases[] = {
        { QRect(10, 20, 300, 1500), 1 },
        { QRect(0, 0, 2048, 2048), 1 },
        { QRect(100, 0, 400, 3000), 2 },
        { QRect(0, 0, 4096, 3072), 6 },
        { QRect(), 0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.area.width());
        const QList<QRect> tiles = PhotoAnalyzer::barcodeTiles(c.area);
        ASSERT_EQ(tiles.size(), c.tiles);
        for (const QRect &tile : tiles) {
            EXPECT_TRUE(c.area.contains(tile));
            EXPECT_LE(std::max(tile.width(), tile.height()), PhotoAnalyzer::kBarcodeTileSide);
        }
        // Every square of 500 pixels in the area lies whole in one tile.
        for (int y = c.area.top(); y + 500 <= c.area.bottom() + 1; y += 97) {
            for (int x = c.area.left(); x + std::min(500, c.area.width()) <= c.area.right() + 1;
                 x += 97) {
                const QRect square(x, y, std::min(500, c.area.width()), 500);
                EXPECT_TRUE(std::any_of(tiles.begin(), tiles.end(),
                    [&](const QRect &tile) { return tile.contains(square); }))
                    << x << "," << y;
            }
        }
    }
}

TEST(PhotoBarcodes, RegionsOfALargePhotoAreReadAtFullResolution)
{
    // A code the reduced photo loses, printed on the second of three spines across a tile's
    // edge; the third spine holds a code the whole photo read already.
    QImage photo(4000, 3000, QImage::Format_RGB32);
    photo.fill(Qt::white);
    QImage small = photo.scaled(1600, 1200);
    for (QImage *image : { &photo, &small }) {
        const double scale = image->width() / 4000.0;
        image->fill(Qt::white);
        QPainter(image).fillRect(
            QRectF(1300 * scale, 2000 * scale, 120 * scale, 120 * scale), Qt::black);
    }
    auto spine = [](QRect region) {
        PhotoEvidence evidence;
        evidence.kind = PhotoEvidence::Kind::spine;
        evidence.lines = { u"NORTHBOUND"_s };
        evidence.region = region;
        return evidence;
    };
    const QList<DetectedCode> known
        = { { kOther, PhotoGeometry::fromTopLeftUnit(QRectF(0.6, 0.5, 0.01, 0.01)) } };

    auto detector = std::make_shared<PrintedCode>();
    detector->side = 100;
    QList<PhotoEvidence> evidence
        = { spine(QRect(800, 0, 300, 3000)), spine(QRect(1200, 0, 320, 3000)),
              spine(QRect(2300, 0, 300, 3000)), PhotoAnalyzer::barcodeEvidence(kOther) };
    const PhotoAnalyzer::Engines engines { nullptr, detector, nullptr };
    EXPECT_TRUE(PhotoAnalyzer::detectBarcodes(photo, engines).isEmpty());
    detector->pictures.clear();
    PhotoAnalyzer::addBarcodesOfRegions(photo, evidence, known, engines);
    EXPECT_TRUE(evidence[0].barcodes.isEmpty());
    EXPECT_EQ(evidence[1].barcodes, QStringList { kPrinted });
    EXPECT_TRUE(evidence[2].barcodes.isEmpty());
    EXPECT_EQ(evidence[3].barcodes, QStringList { kOther });
    // Two tiles of each of the first two spines, none of the third or of the lone barcode; the
    // code found is read again in a small crop of its place.
    const auto tiles = std::count_if(detector->pictures.begin(), detector->pictures.end(),
        [](const QSize &size) { return size.height() > 1000; });
    EXPECT_EQ(tiles, 4);
    EXPECT_GT(detector->pictures.size(), 4);
    for (const QSize &size : std::as_const(detector->pictures))
        EXPECT_LE(size.height(), PhotoAnalyzer::kBarcodeTileSide);

    // A code already read on the whole photo is not added twice; a photo the decoder reads as
    // it is is not read again.
    QList<PhotoEvidence> again = { spine(QRect(1200, 0, 320, 3000)) };
    PhotoAnalyzer::addBarcodesOfRegions(photo, again,
        { { kPrinted, PhotoGeometry::fromTopLeftUnit(QRectF(0.9, 0.1, 0.01, 0.01)) } }, engines);
    EXPECT_TRUE(again[0].barcodes.isEmpty());
    detector->pictures.clear();
    QList<PhotoEvidence> smaller = { spine(QRect(480, 0, 130, 1200)) };
    PhotoAnalyzer::addBarcodesOfRegions(small, smaller, {}, engines);
    EXPECT_TRUE(smaller[0].barcodes.isEmpty());
    EXPECT_TRUE(detector->pictures.isEmpty());
}

TEST(PhotoBarcodes, RealEnginesFindSmallCodesOnSpinesOfA12MegapixelShelf)
{
    // Twelve spines on a 4000 by 3000 photo; two carry a code of 2.5 and 2 pixels a bar, one
    // straight along its spine, one turned 30 degrees from it: the photo reduced to 2048 pixels
    // shows them at 1.3 and 1 pixel a bar.
    QList<test::SpineSpec> spines;
    const QStringList names = { u"LOW HARBOUR  ANA LUA  ABC 1234"_s,
        u"NORTHBOUND  THE TIDES  QRS 4410"_s, u"LANTERNS  MERIDIAN  XYZ 778"_s };
    for (int i = 0; i < 12; ++i)
        spines.append({ names[i % 3], i % 2 == 0, 0.8 + 0.1 * (i % 4) });
    QImage photo = test::shelfPhoto(spines, 4000, 3000, 6);
    const QString second = u"5901234123457"_s;
    test::place(photo, test::barcodeSymbol(ZXing::BarcodeFormat::EAN13, kPrinted.toStdString(), 6),
        QPointF(870, 2450), 90, 2.5 / 6);
    test::place(photo, test::barcodeSymbol(ZXing::BarcodeFormat::EAN13, second.toStdString(), 6),
        QPointF(2435, 2450), 60, 2.0 / 6);
    test::blurAndNoise(photo, 0.7, 5, 6);
    const PhotoAnalyzer::Engines engines = PhotoAnalyzer::defaultEngines();
    EXPECT_TRUE(PhotoAnalyzer::detectBarcodes(photo, engines).isEmpty());

    const QList<PhotoEvidence> found = PhotoAnalyzer::analyze(photo, PhotoLayout::spines, engines);
    QStringList codes;
    for (const PhotoEvidence &evidence : found) {
        if (!evidence.barcodes.isEmpty()) {
            EXPECT_EQ(evidence.kind, PhotoEvidence::Kind::spine)
                << evidence.lines.join(u'|').toStdString();
        }
        codes += evidence.barcodes;
    }
    codes.sort();
    EXPECT_EQ(codes, (QStringList { kPrinted, second }));
}

TEST(PhotoBarcodes, ARegionDoesNotAddPartOfACodeTheWholePhotoRead)
{
    // An EAN-13 the whole photo read lies across the edge of a spine's region, its middle
    // outside it; read alone, the part inside the region gives a UPC-E.
    const QString longCode = u"9780544668256"_s;
    const QString shortCode = u"17805449"_s;
    const QRect region(1200, 500, 320, 2000);
    const QList<DetectedCode> known = { { longCode,
        PhotoGeometry::fromTopLeftUnit(QRectF(1450.0 / 4000, 1490.0 / 3000, 0.075, 0.007)) } };
    const struct
    {
        const char *name;
        QRectF place; // of the short code, in fractions of the region
        QStringList added;
    } cases[] = {
        { "on the long code", QRectF(0.78, 0.497, 0.22, 0.005), {} },
        { "far from it", QRectF(0.2, 0.1, 0.5, 0.005), { shortCode } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto detector = std::make_shared<ScriptedReadings>();
        const DetectedBarcode reading
            = test::readingAt(shortCode, BarcodeSymbology::upce, c.place, false);
        detector->script = { { reading }, { reading } };
        QImage photo(4000, 3000, QImage::Format_RGB32);
        photo.fill(Qt::white);
        PhotoEvidence spine;
        spine.kind = PhotoEvidence::Kind::spine;
        spine.region = region;
        QList<PhotoEvidence> evidence = { spine };
        PhotoAnalyzer::addBarcodesOfRegions(photo, evidence, known, { nullptr, detector, nullptr });
        EXPECT_EQ(evidence[0].barcodes, c.added);
    }
}

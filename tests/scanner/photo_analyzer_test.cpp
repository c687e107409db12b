#include "scanner/photo_analyzer.h"

#include "core/error.h"
#include "phone_photo_fixtures.h"
#include "photo_fixtures.h"
#include "scanner/photo_barcodes.h"
#include "scanner/photo_geometry.h"
#include "scanner/photo_reading.h"
#include "scanner/text_recognizer.h"
#include "scripted_rectangles.h"

#include <QHash>
#include <QImage>

#include <gtest/gtest.h>

#include <mutex>

using namespace vorla;
using namespace Qt::StringLiterals;
using PhotoAnalyzer::Strip;
using PhotoAnalyzer::TextBox;

namespace {

TextBox box(const char *text, double x, double width, float confidence = 0.9f, double y = 0.2,
    double height = 0.6)
{
    return TextBox { QString::fromUtf8(text), confidence, QRectF(x, y, width, height) };
}

QStringList textsOf(const QList<TextBox> &boxes)
{
    QStringList texts;
    for (const TextBox &b : boxes)
        texts.append(b.text);
    return texts;
}

// Which reading a scripted reader is asked for: the photo's upright text, a turn of the photo
// or of a band of it (told apart by a dark marker pixel in the photo's top-left corner), or a
// cover.
enum class Reading { upright, clockwise, counterClockwise, band, cover };

class ScriptedReader : public TextReader
{
public:
    QList<TextObservation> read(const QImage &image, double minimumTextHeight) const override
    {
        return read(image, minimumTextHeight, Segmentation::sparse);
    }
    QList<TextObservation> read(
        const QImage &image, double minimumTextHeight, Segmentation segmentation) const override
    {
        const Reading reading = readingOf(image, minimumTextHeight);
        std::lock_guard guard(lock);
        if (segmentation == Segmentation::automatic) {
            automaticCalls.append(reading);
            return automaticReadings.value(reading);
        }
        calls.append(reading);
        // The print made dark on white comes as grey levels; the photo as it is in colour.
        if (image.format() == QImage::Format_Grayscale8 && inkReadings.contains(reading))
            return inkReadings.value(reading);
        return readings.value(reading);
    }
    int parallelism() const override { return 3; }

    Reading readingOf(const QImage &image, double minimumTextHeight) const
    {
        if (minimumTextHeight > 0.015)
            return Reading::cover;
        if (minimumTextHeight > 0)
            return Reading::upright;
        if (image.size() != photoSize.transposed())
            return Reading::band;
        auto dark = [&](int x, int y) { return qGray(image.pixel(x, y)) < 128; };
        return dark(image.width() - 1, 0) ? Reading::clockwise : Reading::counterClockwise;
    }

    int count(Reading reading) const
    {
        std::lock_guard guard(lock);
        return int(calls.count(reading));
    }

    QSize photoSize;
    QHash<Reading, QList<TextObservation>> readings;
    // What the print made dark on white reads, where it differs from the photo as it is.
    QHash<Reading, QList<TextObservation>> inkReadings;
    // What finding the page's blocks reads.
    QHash<Reading, QList<TextObservation>> automaticReadings;
    mutable QList<Reading> automaticCalls;
    mutable std::mutex lock;
    mutable QList<Reading> calls;
};

class ScriptedBarcodes : public BarcodeDetector
{
public:
    QList<DetectedBarcode> detect(const QImage &, const QList<BarcodeSymbology> &) const override
    {
        return codes;
    }
    QList<DetectedBarcode> codes;
};

using test::region;
using test::ScriptedRectangles;

struct Scripted
{
    std::shared_ptr<ScriptedReader> reader = std::make_shared<ScriptedReader>();
    std::shared_ptr<ScriptedBarcodes> barcodes = std::make_shared<ScriptedBarcodes>();
    std::shared_ptr<ScriptedRectangles> rectangles = std::make_shared<ScriptedRectangles>();
    QImage photo;

    explicit Scripted(QSize size = QSize(400, 300))
    {
        photo = QImage(size, QImage::Format_RGB32);
        photo.fill(Qt::white);
        photo.setPixel(0, 0, qRgb(0, 0, 0));
        reader->photoSize = size;
    }
    PhotoAnalyzer::Engines engines() const { return { reader, barcodes, rectangles }; }

    // A spine's line as the clockwise turn of the whole photo reads it: x range [a, a + w] of
    // the photo, from 0.2 to 0.8 of its height.
    void spine(const char *text, double a, double w, double confidence = 0.9)
    {
        reader->readings[Reading::clockwise].append(
            { QString::fromUtf8(text), confidence, QRectF(0.2, a, 0.6, w) });
    }
    void wideLines(int count)
    {
        for (int i = 0; i < count; ++i)
            reader->readings[Reading::upright].append(
                { u"Wide line"_s, 0.9, QRectF(0.1, 0.05 * i, 0.5, 0.04) });
    }
    // A barcode centred on photo x, in top-left unit coordinates.
    void barcode(const char *payload, double x, double y = 0.5,
        std::optional<BarcodeSymbology> symbology = BarcodeSymbology::ean13)
    {
        barcodes->codes.append({ QString::fromLatin1(payload), 1.0, symbology,
            QRectF(x - 0.02, y - 0.02, 0.04, 0.04) });
    }
};

} // namespace

TEST(PhotoGeometry, CropRuleWidensToWholePixelsAndClipsToTheImage)
{
    using namespace PhotoGeometry;
    const QSize size(200, 100);
    const struct
    {
        const char *name;
        QRectF normalized;
        QRect pixels;
    } cases[] = {
        { "exact", QRectF(0.25, 0.5, 0.5, 0.5), QRect(50, 0, 100, 50) },
        // y runs upwards: the bottom half of the photo is its lower pixel rows.
        { "bottom half", QRectF(0, 0, 1, 0.5), QRect(0, 50, 200, 50) },
        { "fractions widen", QRectF(0.1025, 0.105, 0.2, 0.333), QRect(20, 56, 41, 34) },
        { "clipped at the left edge", QRectF(-0.1, 0, 0.3, 1), QRect(0, 0, 40, 100) },
        { "off the image", QRectF(1.2, 0, 0.3, 1), QRect() },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pixelRect(c.normalized, size).isEmpty(), c.pixels.isEmpty());
        if (!c.pixels.isEmpty()) {
            EXPECT_EQ(pixelRect(c.normalized, size), c.pixels);
        }
    }
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    EXPECT_EQ(crop(image, QRectF(-0.1, 0, 0.3, 1)).size(), QSize(40, 100));
    EXPECT_TRUE(crop(image, QRectF(1.2, 0, 0.3, 1)).isNull());

    EXPECT_EQ(fromTopLeftUnit(QRectF(0.1, 0.2, 0.3, 0.4)), QRectF(0.1, 0.4, 0.3, 0.4));
    EXPECT_EQ(fromPixels(QPointF(50, 25), size), QPointF(0.25, 0.75));
    EXPECT_EQ(toPixels(QPointF(0.25, 0.75), size), QPointF(50, 25));
    EXPECT_TRUE(containsPoint(QRectF(0, 0, 0.5, 0.5), QPointF(0, 0)));
    EXPECT_FALSE(containsPoint(QRectF(0, 0, 0.5, 0.5), QPointF(0.5, 0.2)));
    EXPECT_FALSE(containsPoint(QRectF(0, 0, 0.5, 0.5), QPointF(0.2, 0.5)));
}

TEST(PhotoAnalyzer, OverlappingBoxesKeepTheMostConfident)
{
    const QList<TextBox> kept = PhotoAnalyzer::removeOverlaps({
        box("LOW HARBOUR", 0.10, 0.05, 0.7f),
        box("LOW HARB0UR", 0.102, 0.05, 0.8f), // the other turn, nearly the same place
        box("TIDES", 0.30, 0.05, 0.6f),
        box("TIDE5", 0.30, 0.05, 0.6f), // equal confidence: the first read stays
        box("APART", 0.50, 0.05, 0.5f),
        // Overlapping less than half of the smaller box.
        box("NEIGHBOUR", 0.53, 0.05, 0.4f),
    });
    EXPECT_EQ(
        textsOf(kept), (QStringList { u"LOW HARB0UR"_s, u"TIDES"_s, u"APART"_s, u"NEIGHBOUR"_s }));
}

TEST(PhotoAnalyzer, BoxesGroupIntoStripsFromLeftToRight)
{
    const struct
    {
        const char *name;
        QList<TextBox> boxes;
        QList<QStringList> strips;
    } cases[] = {
        { "overlapping columns join",
            { box("ANA LUA", 0.11, 0.04), box("LOW HARBOUR", 0.10, 0.05) },
            { { u"LOW HARBOUR"_s, u"ANA LUA"_s } } },
        { "a small gap joins", { box("ABCD", 0.10, 0.05), box("EFGH", 0.167, 0.05) },
            { { u"ABCD"_s, u"EFGH"_s } } },
        { "a wider gap starts a strip", { box("ABCD", 0.10, 0.05), box("EFGH", 0.168, 0.05) },
            { { u"ABCD"_s }, { u"EFGH"_s } } },
        { "three letters are no strip", { box("A-B.C", 0.10, 0.05), box("WXYZ", 0.5, 0.05) },
            { { u"WXYZ"_s } } },
        { "nothing", {}, {} },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QList<QStringList> strips;
        for (const Strip &strip : PhotoAnalyzer::clusterIntoStrips(c.boxes))
            strips.append(textsOf(strip));
        EXPECT_EQ(strips, c.strips);
    }
}

TEST(PhotoAnalyzer, UncoveredBandsAreTheColumnsBetweenStrips)
{
    auto bands = [](const QList<Strip> &strips) {
        QList<std::pair<double, double>> ranges;
        for (const QRectF &band : PhotoAnalyzer::uncoveredBands(strips, 0.015)) {
            EXPECT_EQ(band.y(), 0);
            EXPECT_EQ(band.height(), 1);
            ranges.append({ band.x(), band.width() });
        }
        return ranges;
    };
    EXPECT_EQ(bands({}), (QList<std::pair<double, double>> { { 0, 1 } }));
    const QList<std::pair<double, double>> found = bands({ { box("ABCD", 0.5, 0.1) },
        { box("ABCD", 0.004, 0.2) }, { box("ABCD", 0.618, 0.1), box("ABCD", 0.62, 0.376) } });
    // Left of the first strip nothing; 0.208 to 0.496 read; 0.604 to 0.614 too narrow; none right.
    ASSERT_EQ(found.size(), 1);
    EXPECT_NEAR(found[0].first, 0.208, 1e-9);
    EXPECT_NEAR(found[0].second, 0.288, 1e-9);
    // A column of exactly the minimum width is read.
    const QList<std::pair<double, double>> edge = bands({ { box("ABCD", 0.004, 0.492) } });
    ASSERT_EQ(edge.size(), 1);
    EXPECT_NEAR(edge[0].first, 0.5, 1e-9);
}

TEST(PhotoAnalyzer, BarcodesJoinTheSpineUnderThemOrStandAlone)
{
    const QList<Strip> strips
        = { { box("ABCD", 0.1, 0.1) }, { box("EFGH", 0.15, 0.1), box("IJKL", 0.3, 0.05) } };
    QList<PhotoEvidence> spines(2);
    for (PhotoEvidence &e : spines)
        e.kind = PhotoEvidence::Kind::spine;
    const QList<PhotoAnalyzer::DetectedCode> codes = {
        { u"111"_s, QRectF(0.14, 0.9, 0.02, 0.05) }, // under both strips: the leftmost
        { u"222"_s, QRectF(0.27, 0.0, 0.02, 0.05) }, // between the boxes of the second strip
        { u"333"_s, QRectF(0.32, 0.5, 0.04, 0.05) }, // on the second strip's narrow box
    };
    const QList<PhotoEvidence> found = PhotoAnalyzer::attach(codes, spines, strips);
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(found[0].barcodes, QStringList { u"111"_s });
    EXPECT_EQ(found[1].barcodes, QStringList { u"333"_s });
    EXPECT_EQ(found[2].kind, PhotoEvidence::Kind::cover);
    EXPECT_EQ(found[2].barcodes, QStringList { u"222"_s });
    EXPECT_TRUE(found[2].lines.isEmpty());
    EXPECT_FALSE(found[2].crop.has_value());

    const QList<PhotoEvidence> alone = PhotoAnalyzer::attach(codes, {}, std::nullopt);
    ASSERT_EQ(alone.size(), 3);
    for (const PhotoEvidence &e : alone)
        EXPECT_EQ(e.kind, PhotoEvidence::Kind::cover);
}

TEST(PhotoAnalyzer, VerticalBoxesAreMappedOntoThePhotoAndFiltered)
{
    Scripted scripted(QSize(400, 300));
    // As read in the turned photo: tall and narrow in the photo, or not.
    scripted.reader->readings[Reading::clockwise] = {
        { u"TALL ENOUGH"_s, 0.4, QRectF(0.2, 0.1, 0.6, 0.5) }, // 0.5 wide, 0.6 tall: 1.2 exactly
        { u"TOO WIDE"_s, 0.9, QRectF(0.2, 0.1, 0.59, 0.5) },
        { u"UNSURE"_s, 0.39, QRectF(0.2, 0.1, 0.6, 0.1) },
        { u"x"_s, 0.9, QRectF(0.2, 0.1, 0.6, 0.1) },
    };
    scripted.reader->readings[Reading::counterClockwise]
        = { { u"OTHER WAY"_s, 0.8, QRectF(0.1, 0.7, 0.6, 0.1) } };
    const QList<TextBox> boxes
        = PhotoAnalyzer::readVerticalText(scripted.photo, PhotoGeometry::kUnit, scripted.engines());
    // Each turn is read as it is and with its print made dark on white.
    ASSERT_EQ(textsOf(boxes),
        (QStringList { u"TALL ENOUGH"_s, u"TALL ENOUGH"_s, u"OTHER WAY"_s, u"OTHER WAY"_s }));
    // Clockwise: x from the turned box's top, y from its left.
    EXPECT_NEAR(boxes[0].box.x(), 0.1, 1e-9);
    EXPECT_NEAR(boxes[0].box.y(), 0.2, 1e-9);
    EXPECT_NEAR(boxes[0].box.width(), 0.5, 1e-9);
    EXPECT_NEAR(boxes[0].box.height(), 0.6, 1e-9);
    // Counter-clockwise: x from the turned box's bottom, y from its right.
    EXPECT_NEAR(boxes[2].box.x(), 0.2, 1e-9);
    EXPECT_NEAR(boxes[2].box.y(), 0.3, 1e-9);
}

TEST(PhotoAnalyzer, AFragmentOfOnePrintGivesWayToTheWholeLineOfTheOther)
{
    const QList<TextBox> merged = PhotoAnalyzer::mergePrints({
        box("NORTH", 0.10, 0.05, 0.926f, 0.6, 0.2),
        box("NORTHBOUND THE TIDES QRS 4410", 0.10, 0.05, 0.920f, 0.1, 0.7),
        // More than 0.05 surer than the line it lies in: kept.
        box("TIDES", 0.30, 0.05, 0.96f, 0.4, 0.2),
        box("THE TIDES QRS", 0.30, 0.05, 0.90f, 0.2, 0.5),
        // Beside the longer line, not inside it: kept.
        box("ORBIT", 0.50, 0.05, 0.9f, 0.7, 0.2),
        box("HALF MOON HM 301", 0.50, 0.05, 0.9f, 0.1, 0.5),
    });
    EXPECT_EQ(textsOf(merged),
        (QStringList { u"NORTHBOUND THE TIDES QRS 4410"_s, u"TIDES"_s, u"THE TIDES QRS"_s,
            u"ORBIT"_s, u"HALF MOON HM 301"_s }));

    // Read through the analysis: one print finds the first word a little more surely, the
    // other the whole line; the spine keeps the whole line.
    Scripted scripted(QSize(400, 300));
    scripted.reader->readings[Reading::clockwise]
        = { { u"NORTH"_s, 0.926, QRectF(0.6, 0.4, 0.2, 0.05) } };
    scripted.reader->inkReadings[Reading::clockwise]
        = { { u"NORTHBOUND THE TIDES QRS 4410"_s, 0.920, QRectF(0.1, 0.4, 0.7, 0.05) } };
    const QList<PhotoEvidence> found
        = PhotoAnalyzer::spines(scripted.photo, {}, scripted.engines());
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].lines, QStringList { u"NORTHBOUND THE TIDES QRS 4410"_s });
}

TEST(PhotoAnalyzer, ABoxGivesWayToAMoreConfidentBoxOfTheOppositeTurnOverIt)
{
    Scripted scripted(QSize(400, 300));
    // The same spine read upside down and right way up; a spine beside it read only upside
    // down stays, it has nothing surer over it.
    scripted.reader->readings[Reading::clockwise]
        = { { u"SANId MOTIOH"_s, 0.45, QRectF(0.2, 0.40, 0.6, 0.05) },
              { u"3NV1 TIIW"_s, 0.42, QRectF(0.2, 0.60, 0.6, 0.05) } };
    scripted.reader->readings[Reading::counterClockwise]
        = { { u"HOLLOW MOTION"_s, 0.9, QRectF(0.3, 0.55, 0.5, 0.05) } };
    const QList<TextBox> boxes
        = PhotoAnalyzer::readVerticalText(scripted.photo, PhotoGeometry::kUnit, scripted.engines());
    EXPECT_EQ(textsOf(boxes),
        (QStringList { u"3NV1 TIIW"_s, u"3NV1 TIIW"_s, u"HOLLOW MOTION"_s, u"HOLLOW MOTION"_s }));
}

TEST(PhotoAnalyzer, ABandThatReadsNothingSparselyIsReadAgainByBlocks)
{
    Scripted scripted(QSize(400, 300));
    // The clockwise turn finds nothing sparsely; by blocks it finds the pale spine.
    scripted.reader->automaticReadings[Reading::clockwise]
        = { { u"LOW HARBOUR"_s, 0.9, QRectF(0.2, 0.4, 0.6, 0.05) } };
    scripted.reader->readings[Reading::counterClockwise]
        = { { u"HOLLOW MOTION"_s, 0.9, QRectF(0.2, 0.6, 0.6, 0.05) } };
    const QList<TextBox> boxes
        = PhotoAnalyzer::readVerticalText(scripted.photo, PhotoGeometry::kUnit, scripted.engines());
    EXPECT_EQ(textsOf(boxes),
        (QStringList { u"LOW HARBOUR"_s, u"LOW HARBOUR"_s, u"HOLLOW MOTION"_s,
            u"HOLLOW MOTION"_s }));
    // Only the turn that read nothing was read again, in both prints.
    EXPECT_EQ(scripted.reader->automaticCalls,
        (QList<Reading> { Reading::clockwise, Reading::clockwise }));
}

TEST(PhotoAnalyzer, ABandsContrastIsStretchedOverItsOwnGreyLevels)
{
    // A pale spine: grey levels 200 to 240, dark print of 170 in its middle.
    QImage pale(200, 100, QImage::Format_RGB32);
    for (int y = 0; y < pale.height(); ++y)
        for (int x = 0; x < pale.width(); ++x) {
            const int level = (x >= 80 && x < 120 && y >= 40 && y < 60) ? 170 : 200 + x / 5;
            pale.setPixel(x, y, qRgb(level, level, level));
        }
    const QImage stretched = PhotoAnalyzer::contrastNormalized(pale);
    EXPECT_EQ(qGray(stretched.pixel(100, 50)), 0); // the print is black
    EXPECT_EQ(qGray(stretched.pixel(199, 0)), 255); // the palest part white
    EXPECT_LT(qGray(stretched.pixel(0, 0)), 128);

    // A picture of one grey level, or one using the whole scale already, stays as it is.
    QImage plain(50, 50, QImage::Format_RGB32);
    plain.fill(qRgb(230, 230, 230));
    EXPECT_EQ(PhotoAnalyzer::contrastNormalized(plain), plain);
}

TEST(PhotoAnalyzer, AShelfAtASlantAndInPerspectiveIsStraightenedUpright)
{
    for (quint32 seed : { 2001u, 3001u, 3002u }) {
        const test::PhonePhoto shelf
            = test::phoneShelf(int(seed / 1000), seed, 1600, 1200);
        SCOPED_TRACE(shelf.name.toStdString());
        const std::optional<PhotoAnalyzer::UprightShelf> upright
            = PhotoAnalyzer::uprightShelf(shelf.photo);
        ASSERT_TRUE(upright.has_value());
        // Every spine's sides run upright in the straightened picture, within a degree or two.
        int uprightSides = 0;
        int sides = 0;
        for (const test::RecordTruth &spine : shelf.records) {
            for (auto [top, bottom] : { std::pair { 0, 3 }, std::pair { 1, 2 } }) {
                const QPointF a = upright->transform.map(spine.outline[size_t(top)]);
                const QPointF b = upright->transform.map(spine.outline[size_t(bottom)]);
                ++sides;
                uprightSides += std::abs((b.x() - a.x()) / (b.y() - a.y())) < 0.03;
            }
        }
        EXPECT_GE(uprightSides, sides * 9 / 10) << uprightSides << " of " << sides;
        EXPECT_LE(double(upright->size.width()) * upright->size.height(), 1.6 * 1600 * 1200);
    }
    // A shelf photographed face on is read as it is.
    const QList<test::SpineSpec> spines = { { u"LOW HARBOUR  ANA LUA  ABC 1234"_s, true, 1.0 },
        { u"NORTHBOUND  THE TIDES  QRS 4410"_s, false, 1.2 },
        { u"LANTERNS  MERIDIAN  XYZ 778"_s, true, 1.0 } };
    EXPECT_FALSE(PhotoAnalyzer::uprightShelf(test::shelfPhoto(spines, 640, 720)).has_value());
    QImage wall(600, 450, QImage::Format_RGB32);
    wall.fill(QColor(214, 208, 196));
    EXPECT_FALSE(PhotoAnalyzer::uprightShelf(wall).has_value());
}

TEST(PhotoAnalyzer, AStripJoinedByALineLeaningAcrossSpinesIsSplitIntoItsColumns)
{
    // Three spines' lines in columns, and one line read at a slant across all three.
    const Strip joined = { box("WINTER WAVES", 0.10, 0.02, 0.9f, 0.5, 0.4),
        box("RUNE UX 3075", 0.10, 0.02, 0.9f, 0.1, 0.3), box("MOON FJORD", 0.14, 0.02),
        box("SILENT ROAD", 0.18, 0.02), box("XK 8157 DDSE 504", 0.11, 0.06, 0.5f, 0.3, 0.1) };
    QList<QStringList> split;
    for (const Strip &strip : PhotoAnalyzer::splitStrips({ joined }))
        split.append(textsOf(strip));
    ASSERT_EQ(split.size(), 3);
    EXPECT_EQ(split[0], (QStringList { u"WINTER WAVES"_s, u"RUNE UX 3075"_s }));
    EXPECT_EQ(split[1], (QStringList { u"MOON FJORD"_s, u"XK 8157 DDSE 504"_s }));
    EXPECT_EQ(split[2], QStringList { u"SILENT ROAD"_s });

    // A line read too wide on a spine of its own is a strip of its own, even close to its
    // neighbour.
    QList<QStringList> apart;
    for (const Strip &strip : PhotoAnalyzer::splitStrips(
             { { box("BLUE TRAIN SOLA BT 6021", 0.818, 0.027), box("MILL LANE ML 338", 0.873, 0.086) } }))
        apart.append(textsOf(strip));
    EXPECT_EQ(apart, (QList<QStringList> { { u"BLUE TRAIN SOLA BT 6021"_s }, { u"MILL LANE ML 338"_s } }));

    // Two lines side by side on one wide spine, and one spine alone, stay whole.
    const QList<Strip> whole = { { box("DOUBLE ALBUM", 0.30, 0.02), box("LIVE 1977", 0.325, 0.02) },
        { box("SOLO", 0.5, 0.02) } };
    EXPECT_EQ(PhotoAnalyzer::splitStrips(whole), whole);
}

TEST(PhotoAnalyzer, BandsOfALargePhotoAreReadAtFullResolutionInOverlappingTiles)
{
    // A narrow band of a 12-megapixel photo fits the reading's pixels whole.
    const QSize large(4000, 3000);
    EXPECT_EQ(PhotoAnalyzer::readingTiles(QRectF(0.2, 0, 0.05, 1), large),
        QList<QRectF> { QRectF(0.2, 0, 0.05, 1) });
    // The whole photo is read in tiles as tall as the photo, each overlapping the next by a
    // quarter, none holding more pixels than a reading takes whole.
    const QList<QRectF> tiles = PhotoAnalyzer::readingTiles(PhotoGeometry::kUnit, large);
    ASSERT_GE(tiles.size(), 4);
    EXPECT_EQ(tiles.front().x(), 0);
    EXPECT_NEAR(PhotoGeometry::maxX(tiles.back()), 1, 1e-9);
    for (qsizetype i = 0; i < tiles.size(); ++i) {
        EXPECT_EQ(tiles[i].height(), 1);
        EXPECT_LE(tiles[i].width() * 4000 * 3000, 2048.0 * 1536 + 1);
        if (i > 0) {
            EXPECT_NEAR(PhotoGeometry::maxX(tiles[i - 1]) - tiles[i].x(), 0.25 * tiles[0].width(),
                1e-9);
        }
    }
    // A photo within the reading's pixels is read whole.
    EXPECT_EQ(PhotoAnalyzer::readingTiles(PhotoGeometry::kUnit, QSize(2048, 1536)).size(), 1);
}

TEST(PhotoAnalyzer, SpinesReadTopToBottomWithACropAndTheirBarcodes)
{
    Scripted scripted(QSize(400, 300));
    scripted.reader->readings[Reading::clockwise] = {
        { u"ANA LUA"_s, 0.9, QRectF(0.05, 0.0, 0.3, 0.08) }, // lower on the spine
        { u"LOW HARBOUR"_s, 0.9, QRectF(0.55, 0.0, 0.4, 0.08) }, // higher
        { u"NORTHBOUND"_s, 0.8, QRectF(0.1, 0.5, 0.8, 0.08) },
    };
    scripted.barcode("4006381333931", 0.04);
    scripted.barcode("5901234123457", 0.75);
    const QList<PhotoEvidence> found
        = PhotoAnalyzer::analyze(scripted.photo, PhotoLayout::spines, scripted.engines());
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(found[0].kind, PhotoEvidence::Kind::spine);
    EXPECT_EQ(found[0].lines, (QStringList { u"LOW HARBOUR"_s, u"ANA LUA"_s }));
    EXPECT_EQ(found[0].barcodes, QStringList { u"4006381333931"_s });
    ASSERT_TRUE(found[0].crop.has_value());
    // The spine stands at x 0.92 to 1.0 of the photo: its crop is clipped at the right edge.
    EXPECT_LE(found[0].crop->width(), 320);
    EXPECT_GT(found[0].crop->height(), found[0].crop->width());
    EXPECT_EQ(found[1].lines, QStringList { u"NORTHBOUND"_s });
    EXPECT_EQ(found[2].kind, PhotoEvidence::Kind::cover);
    EXPECT_EQ(found[2].barcodes, QStringList { u"5901234123457"_s });
}

TEST(PhotoAnalyzer, RereadingStopsWhenAPassAddsNothingNew)
{
    Scripted scripted(QSize(400, 300));
    scripted.spine("LOW HARBOUR", 0.4, 0.05);
    // The columns beside the spine hold a scrap of print that makes no strip, so they stay
    // uncovered; reading them again finds the same scrap, which adds nothing.
    scripted.reader->readings[Reading::band] = { { u"AB1"_s, 0.9, QRectF(0.2, 0.4, 0.6, 0.2) } };
    const QList<PhotoEvidence> found
        = PhotoAnalyzer::spines(scripted.photo, {}, scripted.engines());
    EXPECT_EQ(found.size(), 1);
    // The two columns read once, each four times (two turns, two renderings of the print):
    // the next pass finds the same columns, which read the same again.
    EXPECT_EQ(scripted.reader->count(Reading::band), 8);

    Scripted empty(QSize(400, 300));
    EXPECT_TRUE(PhotoAnalyzer::spines(empty.photo, {}, empty.engines()).isEmpty());
    // Nothing found: the whole photo is read again as one band, once.
    EXPECT_EQ(
        empty.reader->count(Reading::clockwise) + empty.reader->count(Reading::counterClockwise),
        8);
}

TEST(PhotoAnalyzer, AutomaticLayoutDecidesBetweenSpinesAndCovers)
{
    const struct
    {
        const char *name;
        int strips;
        int wide;
        bool spines;
    } cases[] = {
        { "two strips, four wide lines", 2, 4, true },
        { "two strips, five wide lines", 2, 5, false },
        { "one strip", 1, 0, false },
        { "no strip", 0, 0, false },
        { "three strips, six wide lines", 3, 6, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Scripted scripted;
        for (int i = 0; i < c.strips; ++i)
            scripted.spine("SPINE TEXT", 0.1 + 0.3 * i, 0.05);
        scripted.wideLines(c.wide);
        scripted.reader->readings[Reading::cover]
            = { { u"COVER TITLE"_s, 0.9, QRectF(0.1, 0.1, 0.8, 0.2) } };
        scripted.barcode("4006381333931", 0.1);
        scripted.barcode("5901234123457", 0.9);
        const QList<PhotoEvidence> found
            = PhotoAnalyzer::analyze(scripted.photo, PhotoLayout::automatic, scripted.engines());
        if (c.spines) {
            // The spines, then every barcode on its own, never attached to a spine.
            ASSERT_EQ(found.size(), c.strips + 2);
            for (int i = 0; i < c.strips; ++i) {
                EXPECT_EQ(found[i].kind, PhotoEvidence::Kind::spine);
                EXPECT_TRUE(found[i].barcodes.isEmpty());
            }
            EXPECT_EQ(found[c.strips].barcodes, QStringList { u"4006381333931"_s });
            EXPECT_EQ(found[c.strips + 1].barcodes, QStringList { u"5901234123457"_s });
            EXPECT_TRUE(found[c.strips + 1].lines.isEmpty());
            EXPECT_FALSE(found[c.strips + 1].crop.has_value());
        } else {
            ASSERT_EQ(found.size(), 1);
            EXPECT_EQ(found[0].kind, PhotoEvidence::Kind::cover);
            EXPECT_EQ(found[0].lines, QStringList { u"COVER TITLE"_s });
            EXPECT_EQ(found[0].barcodes, (QStringList { u"4006381333931"_s, u"5901234123457"_s }));
        }
        // The upright reading is made whatever the decision.
        EXPECT_EQ(scripted.reader->count(Reading::upright), 1);
    }
}

TEST(PhotoAnalyzer, OnlyVerifiedBarcodesCountOncePerPayload)
{
    Scripted scripted;
    scripted.barcode("4006381333931", 0.1);
    scripted.barcode("4006381333932", 0.2); // wrong check digit
    scripted.barcode("12345678", 0.3); // 8 characters, no valid check digit
    scripted.barcode("96385074", 0.4); // EAN-8 with a valid check digit
    scripted.barcode("01234565", 0.5, 0.5, BarcodeSymbology::upce); // verified by the decoder
    scripted.barcode("4006381333931", 0.6); // again, elsewhere
    const QList<PhotoAnalyzer::DetectedCode> codes
        = PhotoAnalyzer::detectBarcodes(scripted.photo, scripted.engines());
    QStringList payloads;
    for (const auto &code : codes)
        payloads.append(code.payload);
    EXPECT_EQ(payloads, (QStringList { u"4006381333931"_s, u"96385074"_s, u"01234565"_s }));
    // The first box wins, in normalized coordinates (y upwards).
    EXPECT_NEAR(PhotoGeometry::midX(codes[0].box), 0.1, 1e-9);
    EXPECT_NEAR(PhotoGeometry::midY(codes[0].box), 0.5, 1e-9);
}

TEST(PhotoAnalyzer, CoversAreReadOneByOneWithTheBarcodesOnThem)
{
    Scripted scripted(QSize(400, 400));
    scripted.rectangles->regions = { region(0.05, 0.1, 0.4, 0.4), region(0.55, 0.5, 0.4, 0.4),
        // Mostly inside the first: the same cover.
        region(0.1, 0.15, 0.3, 0.3) };
    QList<TextObservation> lines;
    for (int i = 0; i < 14; ++i)
        lines.append(
            { u"Line %1"_s.arg(i), 0.9, QRectF(0.1, 0.06 * i, 0.5, 0.01 + 0.001 * (i % 5)) });
    lines.append({ u"Unsure"_s, 0.39, QRectF(0.1, 0.9, 0.5, 0.09) });
    scripted.reader->readings[Reading::cover] = lines;
    scripted.barcode("4006381333931", 0.25, 0.7); // on the first cover (y 0.3 in normalized)
    scripted.barcode("5901234123457", 0.5, 0.5); // between the covers
    const QList<PhotoEvidence> found
        = PhotoAnalyzer::analyze(scripted.photo, PhotoLayout::covers, scripted.engines());
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(found[0].kind, PhotoEvidence::Kind::cover);
    EXPECT_EQ(found[0].barcodes, QStringList { u"4006381333931"_s });
    // The twelve tallest, tallest first; equal heights keep the reader's order.
    ASSERT_EQ(found[0].lines.size(), 12);
    EXPECT_EQ(found[0].lines.mid(0, 4),
        (QStringList { u"Line 4"_s, u"Line 9"_s, u"Line 3"_s, u"Line 8"_s }));
    EXPECT_FALSE(found[0].lines.contains(u"Unsure"_s));
    ASSERT_TRUE(found[0].crop.has_value());
    EXPECT_LE(std::max(found[0].crop->width(), found[0].crop->height()), 320);
    EXPECT_TRUE(found[1].barcodes.isEmpty());
    // A barcode on no cover is kept as a record of its own.
    EXPECT_TRUE(found[2].lines.isEmpty());
    EXPECT_EQ(found[2].barcodes, QStringList { u"5901234123457"_s });

    // One region: the one cover, with the barcode on it; the barcode beside it is another
    // record's.
    scripted.rectangles->regions = { region(0.05, 0.1, 0.4, 0.4) };
    const QList<PhotoEvidence> one
        = PhotoAnalyzer::analyze(scripted.photo, PhotoLayout::covers, scripted.engines());
    ASSERT_EQ(one.size(), 2);
    EXPECT_EQ(one[0].barcodes, QStringList { u"4006381333931"_s });
    EXPECT_TRUE(one[1].lines.isEmpty());
    EXPECT_EQ(one[1].barcodes, QStringList { u"5901234123457"_s });
    // No region: the photo is one cover, with every barcode.
    scripted.rectangles->regions = {};
    const QList<PhotoEvidence> whole
        = PhotoAnalyzer::analyze(scripted.photo, PhotoLayout::covers, scripted.engines());
    ASSERT_EQ(whole.size(), 1);
    EXPECT_EQ(whole[0].barcodes, (QStringList { u"4006381333931"_s, u"5901234123457"_s }));

    // Nothing read and nothing detected: no evidence.
    Scripted blank;
    EXPECT_TRUE(
        PhotoAnalyzer::analyze(blank.photo, PhotoLayout::covers, blank.engines()).isEmpty());
}

TEST(PhotoAnalyzer, ScrapsOfPrintAreNoEvidence)
{
    using PhotoAnalyzer::isEvidence;
    EXPECT_FALSE(isEvidence({}));
    EXPECT_FALSE(isEvidence({ box("jo", 0.1, 0.05), box("U!", 0.2, 0.05), box("PO", 0.3, 0.05) }));
    EXPECT_TRUE(isEvidence({ box("jo", 0.1, 0.05), box("RUNE", 0.2, 0.05) }));
    EXPECT_TRUE(isEvidence({ box("ABC", 0.1, 0.05, 0.4f) }));
    EXPECT_FALSE(isEvidence({ box("ABC", 0.1, 0.05, 0.5f), box("DEF", 0.2, 0.05, 0.29f) }));

    // A shelf that yields no spine falls back to a cover; its scraps make no record.
    Scripted scripted;
    scripted.reader->readings[Reading::cover] = { { u"jo"_s, 0.9, QRectF(0.1, 0.1, 0.2, 0.1) },
        { u"U!"_s, 0.9, QRectF(0.4, 0.1, 0.2, 0.1) }, { u"PO"_s, 0.9, QRectF(0.1, 0.5, 0.2, 0.1) } };
    EXPECT_TRUE(
        PhotoAnalyzer::analyze(scripted.photo, PhotoLayout::automatic, scripted.engines()).isEmpty());
    // With a barcode the cover is its barcode alone.
    scripted.barcode("4006381333931", 0.5);
    const QList<PhotoEvidence> found
        = PhotoAnalyzer::analyze(scripted.photo, PhotoLayout::automatic, scripted.engines());
    ASSERT_EQ(found.size(), 1);
    EXPECT_TRUE(found[0].lines.isEmpty());
    EXPECT_EQ(found[0].barcodes, QStringList { u"4006381333931"_s });

    // A strip of two-letter scraps is no spine.
    Scripted shelf;
    shelf.reader->readings[Reading::clockwise] = { { u"AB"_s, 0.9, QRectF(0.5, 0.4, 0.3, 0.05) },
        { u"CD"_s, 0.9, QRectF(0.1, 0.4, 0.3, 0.05) } };
    shelf.spine("LOW HARBOUR", 0.7, 0.05);
    const QList<PhotoEvidence> spines = PhotoAnalyzer::spines(shelf.photo, {}, shelf.engines());
    ASSERT_EQ(spines.size(), 1);
    EXPECT_EQ(spines[0].lines, QStringList { u"LOW HARBOUR"_s });
}

TEST(PhotoAnalyzer, AStoppedAnalysisEndsWithCancellation)
{
    Scripted scripted;
    std::stop_source stop;
    stop.request_stop();
    for (PhotoLayout layout : allPhotoLayouts())
        EXPECT_THROW(
            PhotoAnalyzer::analyze(scripted.photo, layout, scripted.engines(), stop.get_token()),
            CancelledError);
}

namespace {

QList<PhotoEvidence> ofKind(const QList<PhotoEvidence> &found, PhotoEvidence::Kind kind)
{
    QList<PhotoEvidence> result;
    for (const PhotoEvidence &e : found) {
        if (e.kind == kind)
            result.append(e);
    }
    return result;
}

// The catalog numbers of `truth` that some evidence's lines show.
int catalogNumbersFound(const QList<PhotoEvidence> &found, const QStringList &truth)
{
    int count = 0;
    for (const QString &number : truth) {
        const bool seen = std::any_of(found.begin(), found.end(), [&](const PhotoEvidence &e) {
            return TextRecognizer::catalogNumberCandidates(e.lines).contains(number);
        });
        count += seen;
    }
    return count;
}

QStringList barcodesOf(const QList<PhotoEvidence> &found)
{
    QStringList codes;
    for (const PhotoEvidence &e : found)
        codes += e.barcodes;
    return codes;
}

std::string described(const QList<PhotoEvidence> &found)
{
    std::string text;
    for (const PhotoEvidence &e : found)
        text += rawValue(e.kind).toStdString() + ": " + e.lines.join(u" | "_s).toStdString() + " / "
            + e.barcodes.join(u',').toStdString() + "\n";
    return text;
}

} // namespace

TEST(PhotoAnalyzer, RealEnginesReadShelvesOfSpines)
{
    const QList<test::SpineSpec> five = {
        { u"LOW HARBOUR  ANA LUA  ABC 1234"_s, true, 1.0 },
        { u"NORTHBOUND  THE TIDES  QRS 4410"_s, false, 1.2 },
        { u"LANTERNS  MERIDIAN  XYZ 778"_s, true, 1.6, "4006381333931" },
        { u"SEASIDE  KELP ORCHESTRA  KO 55"_s, false, 0.8 },
        { u"GLASS CITY  RUNE  GC 2020"_s, true, 1.1 },
    };
    const QList<test::SpineSpec> three = {
        { u"HALF MOON  ORBIT  HM 301"_s, false, 1.0 },
        { u"COPPER SKY  DELTA  CS 4477"_s, true, 1.0 },
        { u"WINTER LIGHT  FJORD  WL 912"_s, false, 1.0 },
    };
    QImage soft = test::shelfPhoto(three, 420, 640, 9);
    test::blurAndNoise(soft, 0.7, 6, 9);
    const struct
    {
        const char *name;
        QImage photo;
        PhotoLayout layout;
        QStringList catalogNumbers;
        int atLeast; // catalog numbers that must be read
    } cases[] = {
        { "five spines, their text both ways", test::shelfPhoto(five, 640, 720),
            PhotoLayout::spines,
            { u"ABC 1234"_s, u"QRS 4410"_s, u"XYZ 778"_s, u"KO 55"_s, u"GC 2020"_s }, 3 },
        { "five spines, automatic", test::shelfPhoto(five, 640, 720), PhotoLayout::automatic,
            { u"ABC 1234"_s, u"QRS 4410"_s, u"XYZ 778"_s, u"KO 55"_s, u"GC 2020"_s }, 3 },
        { "three soft spines, automatic", soft, PhotoLayout::automatic,
            { u"HM 301"_s, u"CS 4477"_s, u"WL 912"_s }, 2 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<PhotoEvidence> found
            = PhotoAnalyzer::analyze(c.photo, c.layout, PhotoAnalyzer::defaultEngines());
        const QList<PhotoEvidence> spines = ofKind(found, PhotoEvidence::Kind::spine);
        EXPECT_GE(spines.size(), c.atLeast) << described(found);
        EXPECT_LE(spines.size(), c.catalogNumbers.size()) << described(found);
        EXPECT_GE(catalogNumbersFound(spines, c.catalogNumbers), c.atLeast) << described(found);
        for (const PhotoEvidence &spine : spines) {
            ASSERT_TRUE(spine.crop.has_value());
            EXPECT_GT(spine.crop->height(), spine.crop->width());
        }
        // Only the printed barcode, never a misread one.
        for (const QString &code : barcodesOf(found))
            EXPECT_EQ(code, u"4006381333931"_s);
    }
}

TEST(PhotoAnalyzer, RealEnginesReadCoversOnATable)
{
    const QImage one = test::coverImage(
        { u"Low Harbour"_s, u"Ana Lua"_s, u"ABC 1234"_s }, 480, 0, "4006381333931");
    const QImage single = test::tablePhoto({ one }, { QPointF(330, 300) }, 480, 660, 600, 0.03, 12);
    const QList<QImage> covers = {
        test::coverImage({ u"Low Harbour"_s, u"Ana Lua"_s, u"ABC 1234"_s }, 400, 0),
        test::coverImage(
            { u"Northbound"_s, u"The Tides"_s, u"QRS 4410"_s }, 400, 1, "4006381333931"),
        test::coverImage({ u"Glass City"_s, u"Rune"_s, u"GC 2020"_s }, 400, 3),
    };
    const QImage two = test::tablePhoto(
        covers.mid(0, 2), { QPointF(280, 330), QPointF(760, 380) }, 380, 1040, 700, 0.06);
    const QImage three = test::tablePhoto(covers,
        { QPointF(230, 260), QPointF(660, 300), QPointF(1090, 280) }, 360, 1320, 560, 0.05, 8);
    const struct
    {
        const char *name;
        QImage photo;
        int covers;
        QStringList titles;
        QStringList catalogNumbers;
        QStringList barcodes;
    } cases[] = {
        { "one cover with a barcode", single, 1, { u"Low Harbour"_s }, { u"ABC 1234"_s },
            { u"4006381333931"_s } },
        { "two covers at an angle", two, 2, { u"Low Harbour"_s, u"Northbound"_s },
            { u"ABC 1234"_s, u"QRS 4410"_s }, { u"4006381333931"_s } },
        { "three covers at an angle", three, 3,
            { u"Low Harbour"_s, u"Northbound"_s, u"Glass City"_s },
            { u"ABC 1234"_s, u"QRS 4410"_s, u"GC 2020"_s }, { u"4006381333931"_s } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<PhotoEvidence> found = PhotoAnalyzer::analyze(
            c.photo, PhotoLayout::automatic, PhotoAnalyzer::defaultEngines());
        ASSERT_EQ(ofKind(found, PhotoEvidence::Kind::cover).size(), c.covers) << described(found);
        // Every title, the biggest lettering; the small print of all but one cover at the least.
        for (const char *title : { "Low Harbour", "Northbound", "Glass City" }) {
            const bool shown = std::any_of(c.titles.begin(), c.titles.end(),
                [&](const QString &t) { return t == QString::fromLatin1(title); });
            const bool read = std::any_of(found.begin(), found.end(), [&](const PhotoEvidence &e) {
                return e.lines.contains(QString::fromLatin1(title));
            });
            EXPECT_EQ(read, shown) << title << "\n" << described(found);
        }
        EXPECT_GE(catalogNumbersFound(found, c.catalogNumbers), c.catalogNumbers.size() - 1)
            << described(found);
        EXPECT_EQ(barcodesOf(found), c.barcodes) << described(found);
        for (const PhotoEvidence &cover : found) {
            ASSERT_TRUE(cover.crop.has_value());
            EXPECT_LE(std::max(cover.crop->width(), cover.crop->height()), 320);
        }
    }
    // The barcode's evidence is the cover it is printed on.
    const QList<PhotoEvidence> found
        = PhotoAnalyzer::analyze(two, PhotoLayout::covers, PhotoAnalyzer::defaultEngines());
    ASSERT_EQ(found.size(), 2) << described(found);
    for (const PhotoEvidence &cover : found) {
        const bool northbound = cover.lines.contains(u"Northbound"_s);
        EXPECT_EQ(cover.barcodes.isEmpty(), !northbound) << described(found);
    }
}

TEST(PhotoAnalyzer, RealEnginesFindNoRecordOnAWallOrAPageOfProse)
{
    QImage wall(600, 450, QImage::Format_RGB32);
    wall.fill(QColor(214, 208, 196));
    test::blurAndNoise(wall, 0, 10, 21);
    const QImage prose
        = test::label({ u"It was late in the evening when the"_s, u"train pulled out of the"_s,
                          u"station and the rain began to fall"_s, u"over the quiet harbour town"_s,
                          u"where nobody was waiting for us"_s, u"and the lights went out"_s },
            26, QSize(600, 450));
    for (PhotoLayout layout : allPhotoLayouts()) {
        SCOPED_TRACE(rawValue(layout).toStdString());
        const QList<PhotoEvidence> onWall
            = PhotoAnalyzer::analyze(wall, layout, PhotoAnalyzer::defaultEngines());
        EXPECT_TRUE(onWall.isEmpty()) << described(onWall);
    }
    // Lines of prose are horizontal text in abundance: a cover, never a shelf of spines.
    const QList<PhotoEvidence> page
        = PhotoAnalyzer::analyze(prose, PhotoLayout::automatic, PhotoAnalyzer::defaultEngines());
    EXPECT_TRUE(ofKind(page, PhotoEvidence::Kind::spine).isEmpty()) << described(page);
    EXPECT_LE(page.size(), 1) << described(page);
}

// A photo thousands of times longer than wide is reduced to a pixel across, never to none, on
// every step: no step fails on an empty picture.
TEST(PhotoAnalyzer, RealEnginesTakeAPictureOfAPixelAcross)
{
    for (const QSize size : { QSize(1, 9000), QSize(3, 5000), QSize(5000, 3), QSize(9000, 1) }) {
        QImage strip(size, QImage::Format_RGB32);
        strip.fill(QColor(128, 128, 128));
        for (PhotoLayout layout : allPhotoLayouts()) {
            SCOPED_TRACE(rawValue(layout).toStdString() + ' ' + std::to_string(size.width()) + 'x'
                + std::to_string(size.height()));
            EXPECT_NO_THROW(
                PhotoAnalyzer::analyze(strip, layout, PhotoAnalyzer::defaultEngines()));
        }
    }
}

TEST(PhotoAnalyzer, RealEnginesReadSmallPrintOfALargeShelfAtFullResolution)
{
    // Eight thin spines far apart on a large photo: their print, 13 to 16 pixels tall, is half
    // as tall on the photo reduced for reading, and only readable at full resolution. Beside
    // two spines of larger print, read on the reduced photo, which show the shelf's print is
    // small; and alone, when the reduced photo reads as nothing at all.
    const QStringList numbers = { u"ABC 1234"_s, u"QRS 4410"_s, u"XYZ 7781"_s, u"KOL 5521"_s,
        u"GCA 2020"_s, u"HMV 3011"_s, u"CSR 4477"_s, u"WLB 9120"_s };
    const QStringList titles = { u"LOW HARBOUR"_s, u"NORTHBOUND"_s, u"LANTERNS"_s, u"SEASIDE"_s,
        u"GLASS CITY"_s, u"HALF MOON"_s, u"COPPER SKY"_s, u"WINTER LIGHT"_s };
    for (const bool withLargePrint : { true, false }) {
        SCOPED_TRACE(withLargePrint ? "beside large print" : "only small print");
        QImage photo = test::photoBackground(4000, 3000, 4);
        {
            QPainter painter(&photo);
            for (qsizetype i = 0; i < numbers.size(); ++i) {
                const test::SpineSpec spec { titles[i] + u"  "_s + numbers[i], i % 2 == 0, 1.0 };
                painter.drawImage(QPointF(300 + 450 * double(i), 600),
                    test::spineImage(spec, 1300, withLargePrint ? 36 : 30, int(i)));
            }
            if (withLargePrint) {
                const test::SpineSpec large { u"PARADISE  ORBIT  PRD 5150"_s, true, 1.0 };
                painter.drawImage(QPointF(3750, 300), test::spineImage(large, 2400, 110, 0));
                painter.drawImage(QPointF(80, 300), test::spineImage(large, 2400, 110, 1));
            }
        }
        const QList<PhotoEvidence> found = PhotoAnalyzer::analyze(
            photo, PhotoLayout::automatic, PhotoAnalyzer::defaultEngines());
        EXPECT_GE(catalogNumbersFound(found, numbers), 6) << described(found);
    }
}

namespace {

// Sleeves on a light table, each `side` pixels, turned by `degrees` about its centre.
QImage onALightTable(const QList<QImage> &sleeves, const QList<QPointF> &centres,
    const QList<double> &degrees, int side, QSize size)
{
    QImage photo(size, QImage::Format_RGB32);
    {
        QPainter painter(&photo);
        QLinearGradient gradient(0, 0, size.width(), size.height());
        gradient.setColorAt(0, QColor(232, 228, 220));
        gradient.setColorAt(1, QColor(205, 202, 196));
        painter.fillRect(photo.rect(), gradient);
    }
    for (qsizetype i = 0; i < sleeves.size(); ++i) {
        const double h = side / 2.0;
        const QTransform turn = QTransform().rotate(degrees[i]);
        std::array<QPointF, 4> corners
            = { QPointF(-h, -h), QPointF(h, -h), QPointF(h, h), QPointF(-h, h) };
        for (QPointF &p : corners)
            p = turn.map(p) + centres[i];
        test::warpOnto(photo, sleeves[i].scaled(side, side), corners);
    }
    test::blurAndNoise(photo, 0.8, 4, 17);
    return photo;
}

} // namespace

TEST(PhotoAnalyzer, RealEnginesKeepSleevesThatTouchOrOverlapApart)
{
    const QStringList winter = { u"Winter Gardens"_s, u"Ana Lua"_s, u"HP 1059"_s };
    const QStringList burning = { u"Burning Road"_s, u"Otis Ortega"_s, u"QRS 4410"_s };
    const struct
    {
        const char *name;
        QImage photo;
    } cases[] = {
        { "two sleeves of one colour overlapping at a corner",
            onALightTable({ test::coverImage(winter, 480, 3), test::coverImage(burning, 480, 3) },
                { QPointF(380, 360), QPointF(820, 640) }, { 12, -8 }, 440, QSize(1200, 1000)) },
        { "a white sleeve beside a dark one",
            onALightTable({ test::coverImage(winter, 480, 0), test::coverImage(burning, 480, 1) },
                { QPointF(330, 420), QPointF(800, 450) }, { -6, 5 }, 440, QSize(1150, 860)) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<PhotoEvidence> found = PhotoAnalyzer::analyze(
            c.photo, PhotoLayout::automatic, PhotoAnalyzer::defaultEngines());
        const QList<PhotoEvidence> covers = ofKind(found, PhotoEvidence::Kind::cover);
        ASSERT_EQ(covers.size(), 2) << described(found);
        // Each sleeve's title is read, on an evidence of its own.
        for (const auto &[sleeve, other] :
            { std::pair { winter, burning }, std::pair { burning, winter } }) {
            const auto own
                = std::count_if(covers.begin(), covers.end(), [&](const PhotoEvidence &e) {
                      const QString text = e.lines.join(u' ');
                      return text.contains(sleeve[0], Qt::CaseInsensitive)
                          && !text.contains(other[0], Qt::CaseInsensitive)
                          && !text.contains(other[2]);
                  });
            EXPECT_EQ(own, 1) << qPrintable(sleeve[0]) << "\n" << described(found);
        }
    }
}

TEST(PhotoAnalyzer, ACodeReadAtOnePlaceBelongsToOneCover)
{
    using PhotoAnalyzer::DetectedCode;
    auto code = [](const char *payload, double x, double y) {
        return DetectedCode { QString::fromLatin1(payload),
            QRectF(x - 0.02, y - 0.02, 0.04, 0.04) };
    };
    // Two outlines overlapping a little, as the halves of a crumpled receipt are outlined.
    const DetectedRectangle first = region(0.05, 0.3, 0.5, 0.5);
    const DetectedRectangle second = region(0.45, 0.2, 0.5, 0.5);
    // An outline turned 45 degrees, whose bounding box's corners lie beside it, and a small one
    // in such a corner.
    DetectedRectangle turned = region(0.1, 0.1, 0.8, 0.8);
    turned.topLeft = QPointF(0.5, 0.9);
    turned.topRight = QPointF(0.9, 0.5);
    turned.bottomRight = QPointF(0.5, 0.1);
    turned.bottomLeft = QPointF(0.1, 0.5);
    const DetectedRectangle corner = region(0.0, 0.0, 0.3, 0.3);
    // Two copies side by side.
    const DetectedRectangle left = region(0.02, 0.3, 0.45, 0.45);
    const DetectedRectangle right = region(0.53, 0.3, 0.45, 0.45);
    const struct
    {
        const char *name;
        QList<DetectedRectangle> regions;
        QList<DetectedCode> codes;
        // Each evidence: the region it lies on (its index; "-" for none, "*" for the whole
        // photo) and its codes.
        QStringList found;
    } cases[] = {
        { "on two outlines, the one it lies deeper inside", { first, second },
            { code("111", 0.53, 0.5) }, { u"1: 111"_s } },
        { "equally deep inside two outlines, the first", { first, second },
            { code("111", 0.5, 0.5) }, { u"0: 111"_s } },
        { "in the bounding box of a turned outline but beside it", { turned, corner },
            { code("111", 0.2, 0.2) }, { u"1: 111"_s } },
        { "read at two places, on two copies", { left, right },
            { code("111", 0.25, 0.5), code("111", 0.75, 0.5) }, { u"0: 111"_s, u"1: 111"_s } },
        { "read at two places, one on no cover", { left, right },
            { code("111", 0.25, 0.5), code("111", 0.5, 0.9) }, { u"0: 111"_s, u"-: 111"_s } },
        { "read twice on one cover", { left, right },
            { code("111", 0.2, 0.5), code("111", 0.3, 0.5), code("222", 0.75, 0.5) },
            { u"0: 111"_s, u"1: 222"_s } },
        { "read at two places beside one outline", { left },
            { code("111", 0.25, 0.5), code("111", 0.75, 0.5) }, { u"0: 111"_s, u"-: 111"_s } },
        { "read at two places with no outline", {},
            { code("111", 0.25, 0.5), code("222", 0.5, 0.5), code("111", 0.75, 0.5) },
            { u"*: 111,222"_s } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Scripted scripted(QSize(400, 400));
        scripted.rectangles->regions = c.regions;
        QStringList found;
        for (const PhotoEvidence &e :
            PhotoAnalyzer::covers(scripted.photo, c.codes, scripted.engines())) {
            QString where = e.region.isEmpty() ? u"-"_s : u"?"_s;
            if (e.region == scripted.photo.rect())
                where = u"*"_s;
            for (qsizetype i = 0; i < c.regions.size(); ++i) {
                if (e.region
                    == PhotoGeometry::pixelRect(c.regions[i].boundingBox, scripted.photo.size()))
                    where = QString::number(i);
            }
            found.append(where + u": "_s + e.barcodes.join(u','));
        }
        EXPECT_EQ(found, c.found);
    }
}

namespace {

// A sheet of paper folded across its middle, through the barcode printed there, lying on a dark
// table with its halves turned `degrees` each way: a crumpled receipt or label, whose halves are
// outlined as two covers.
QImage foldedSheet(const QStringList &lines, ZXing::BarcodeFormat format, const std::string &digits,
    int module, QSize size, double degrees)
{
    QImage sheet = test::label(lines, size.height() / 40, size);
    {
        QPainter painter(&sheet);
        const QImage code = test::barcodeSymbol(format, digits, module);
        painter.drawImage(
            QPointF((size.width() - code.width()) / 2.0, (size.height() - code.height()) / 2.0),
            code);
    }
    QImage photo(1200, 1000, QImage::Format_RGB32);
    photo.fill(QColor(60, 62, 70));
    const QPointF centre(600, 500);
    const double w = size.width() / 2.0;
    const double h = size.height() / 2.0;
    // The lower half first: the upper one lies over the fold.
    for (const int half : { 1, 0 }) {
        const QTransform turn = QTransform().rotate(half == 0 ? degrees : -degrees);
        const double top = half == 0 ? -h : 0;
        const std::array<QPointF, 4> corners
            = { turn.map(QPointF(-w, top)) + centre, turn.map(QPointF(w, top)) + centre,
                  turn.map(QPointF(w, top + h)) + centre, turn.map(QPointF(-w, top + h)) + centre };
        test::warpOnto(photo,
            sheet.copy(0, half * size.height() / 2, size.width(), size.height() / 2), corners);
    }
    test::blurAndNoise(photo, 0.8, 4, 17);
    return photo;
}

} // namespace

TEST(PhotoAnalyzer, RealEnginesGiveTheCodeOfAnItemOutlinedTwiceToOneRecord)
{
    const struct
    {
        const char *name;
        QImage photo;
        QString code;
    } cases[] = {
        { "a receipt folded through its EAN-13",
            foldedSheet({ u"CORNER RECORDS"_s, u"12 HIGH STREET"_s, u"LOW HARBOUR LP   24.00"_s,
                            u"INNER SLEEVE      2.50"_s, u"TOTAL            26.50"_s,
                            u"CARD             26.50"_s, u"THANK YOU"_s },
                ZXing::BarcodeFormat::EAN13, "4006381333931", 2, QSize(440, 880), 10),
            u"4006381333931"_s },
        { "a label folded through its UPC-E",
            foldedSheet(
                { u"SIDE A"_s }, ZXing::BarcodeFormat::UPCE, "01234565", 3, QSize(380, 760), 12),
            u"01234565"_s },
    };
    const PhotoAnalyzer::Engines engines = PhotoAnalyzer::defaultEngines();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each half is outlined, and both outlines hold the place the code is read at.
        const QList<PhotoAnalyzer::DetectedCode> codes
            = PhotoAnalyzer::detectBarcodes(c.photo, engines);
        ASSERT_EQ(codes.size(), 1);
        const QPointF place(PhotoGeometry::midX(codes[0].box), PhotoGeometry::midY(codes[0].box));
        const QList<DetectedRectangle> regions = PhotoAnalyzer::coverRegions(c.photo, engines);
        ASSERT_EQ(regions.size(), 2);
        for (const DetectedRectangle &outline : regions)
            ASSERT_TRUE(PhotoGeometry::containsPoint(outline.boundingBox, place));
        for (PhotoLayout layout : allPhotoLayouts()) {
            SCOPED_TRACE(rawValue(layout).toStdString());
            const QList<PhotoEvidence> found = PhotoAnalyzer::analyze(c.photo, layout, engines);
            EXPECT_EQ(barcodesOf(found), QStringList { c.code }) << described(found);
        }
    }
}

TEST(PhotoAnalyzer, RealEnginesGiveTwoCopiesSideBySideTheirCodeEach)
{
    const QImage sleeve = test::coverImage(
        { u"Northbound"_s, u"The Tides"_s, u"QRS 4410"_s }, 400, 1, "4006381333931");
    const QImage photo = test::tablePhoto(
        { sleeve, sleeve }, { QPointF(280, 330), QPointF(760, 380) }, 380, 1040, 700, 0.06);
    const PhotoAnalyzer::Engines engines = PhotoAnalyzer::defaultEngines();
    // The code as read at each copy's place.
    QList<PhotoAnalyzer::DetectedCode> codes;
    for (const QRect &half : { QRect(0, 0, 520, 700), QRect(520, 0, 520, 700) })
        codes += PhotoAnalyzer::barcodesIn(
            photo, engines, StillBarcodes::Search::withFallbacks, half);
    ASSERT_EQ(codes.size(), 2);
    const QList<PhotoEvidence> found = PhotoAnalyzer::covers(photo, codes, engines);
    ASSERT_EQ(found.size(), 2) << described(found);
    EXPECT_NE(found[0].region, found[1].region);
    for (const PhotoEvidence &cover : found) {
        EXPECT_TRUE(cover.lines.contains(u"Northbound"_s)) << described(found);
        EXPECT_EQ(cover.barcodes, QStringList { u"4006381333931"_s }) << described(found);
    }
}

// Turns one photo of record spines on a shelf, or of one or more covers, into one piece of
// evidence per record: its text lines, its barcodes and a small picture of it.
#pragma once

#include "scanner/barcode_detector.h"
#include "scanner/photo_evidence.h"
#include "scanner/rectangle_detector.h"
#include "scanner/text_reader.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <memory>
#include <optional>
#include <stop_token>

namespace vorla::PhotoAnalyzer {

// Rectangles below are in normalized photo coordinates (photo_geometry.h).
struct TextBox
{
    QString text;
    float confidence = 0;
    QRectF box;

    bool operator==(const TextBox &) const = default;
};

struct DetectedCode
{
    QString payload;
    QRectF box;
};

using Strip = QList<TextBox>;

// What the analysis reads pixels with; tests hand in scripted ones.
struct Engines
{
    std::shared_ptr<const TextReader> text;
    std::shared_ptr<const BarcodeDetector> barcodes;
    std::shared_ptr<const RectangleDetector> rectangles;
};
// Tesseract, ZXing and OpenCV.
Engines defaultEngines();

// Photos are analysed upright and at most this many pixels on their longer side.
inline constexpr int kMaxPhotoSide = 4096;

// The whole analysis of one photo file. Throws ImageFileError when the file cannot be read and
// CancelledError once `stop` is requested. Synchronous: call it from a worker, never the GUI
// thread.
QList<PhotoEvidence> analyze(const QString &path, PhotoLayout layout, std::stop_token stop = {});
QList<PhotoEvidence> analyze(
    const QString &path, PhotoLayout layout, const Engines &engines, std::stop_token stop = {});
// The analysis of an upright image; never fails except by cancellation.
QList<PhotoEvidence> analyze(
    const QImage &image, PhotoLayout layout, const Engines &engines, std::stop_token stop = {});

// The reading routines every step uses.
QImage loadUpright(const QString &path, std::stop_token stop = {});
// The codes of the whole photo, each once a second reading of its place gives the same digits
// (still_barcodes.h).
QList<DetectedCode> detectBarcodes(const QImage &image, const Engines &engines);
QList<TextBox> recognize(const QImage &image, float minimumTextHeight, const Engines &engines);
std::optional<QImage> thumbnail(const QImage &image, int maxPixel);

// Spines standing side by side. Print too small for the reduced reading of a large photo is
// looked for beside spines found with small print, and over the whole photo, in tiles at full
// resolution, when the reduced reading makes no spine at all; `besideSpines` leaves the whole
// photo alone, for a photo that may as well be a table of sleeves.
enum class SmallPrintSearch { wholePhoto, besideSpines };
QList<PhotoEvidence> spines(const QImage &image, const QList<DetectedCode> &codes,
    const Engines &engines, std::stop_token stop = {});
QList<PhotoEvidence> spines(const QImage &image, const QList<DetectedCode> &codes,
    const Engines &engines, SmallPrintSearch search, std::stop_token stop = {});
// `scale` below 1 reads the band reduced, as the whole photo is read; `byBlocks` reads a turn
// that reads as empty again by the page's blocks.
QList<TextBox> readVerticalText(const QImage &image, const QRectF &band, const Engines &engines,
    double scale = 1.0, bool byBlocks = true);
// How to make the spines of a shelf photographed at a slant or in perspective stand upright:
// the projective map from the photo's pixels onto a picture of `size` in which the shelf's long
// straight edges run vertically. None when they do so already, or when the photo shows too few
// such edges to tell.
struct UprightShelf
{
    QTransform transform;
    QSize size;
};
std::optional<UprightShelf> uprightShelf(const QImage &image);
// The boxes of one turn read in both prints: a box lying inside a longer line whose
// confidence is at most 0.05 lower gives way to it, so a fragment read a little more surely in
// one print does not push out the whole line read in the other.
QList<TextBox> mergePrints(const QList<TextBox> &boxes);
// The boxes of one turn without those a more confident box of the opposite turn covers: print
// read right way up is surer than the same print read upside down.
QList<TextBox> withoutCoveredBy(const QList<TextBox> &boxes, const QList<TextBox> &oppositeTurn);
QList<TextBox> removeOverlaps(const QList<TextBox> &boxes);
QList<Strip> clusterIntoStrips(const QList<TextBox> &boxes);
// Strips whose narrow boxes stand in columns that do not overlap across the spine, joined by
// a box leaning across them, split into those columns: one strip per spine.
QList<Strip> splitStrips(const QList<Strip> &strips);
// A strip found on the photo reduced for reading, read again on its band cut out of the photo
// at full resolution: the lines read there that stand on the strip when they hold more letters
// and digits than its own, which print too small for the reduced reading makes likely.
// A band to be read again, in tiles side by side that each read at full resolution.
QList<QRectF> readingTiles(const QRectF &band, QSize size);
// Whether a strip's lines are small enough on the reduced reading to be read again.
bool hasSmallPrint(const Strip &strip, QSize size);
Strip atFullResolution(const QImage &image, const Strip &strip, const Engines &engines);
QList<QRectF> uncoveredBands(const QList<Strip> &strips, double minWidth);
// Barcodes go to the spine whose boxes lie under their centre; the others become covers.
QList<PhotoEvidence> attach(const QList<DetectedCode> &codes, QList<PhotoEvidence> spineEvidence,
    const std::optional<QList<Strip>> &strips);

// Covers lying or standing face-on. Each code, as read at its place, goes to one cover: the
// outline it lies deepest inside, or a record of its own when it lies on none; a code read at
// two places (two copies side by side) goes to each.
QList<PhotoEvidence> covers(const QImage &image, const QList<DetectedCode> &codes,
    const Engines &engines, std::stop_token stop = {});
QList<DetectedRectangle> coverRegions(const QImage &image, const Engines &engines);
// A cover that reads as nothing the way it is is read turned a quarter each way and upside
// down, unless `stop` is requested.
PhotoEvidence coverEvidence(const QImage &cover, const QStringList &barcodes,
    const Engines &engines, std::stop_token stop = {});

} // namespace vorla::PhotoAnalyzer

// Reading a photo of one or more covers: near-square outlines are straightened into flat
// pictures of each cover, read biggest lettering first, with the barcodes printed on them.
#include "scanner/photo_analyzer.h"

#include "core/error.h"
#include "scanner/photo_geometry.h"
#include "scanner/photo_reading.h"

#include <QTransform>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <vector>

namespace vorla::PhotoAnalyzer {

using namespace PhotoGeometry;

namespace {

constexpr float kCoverTextHeight = 0.02f;
constexpr qsizetype kMaxCoverLines = 12;

bool hasContent(const PhotoEvidence &evidence)
{
    return !evidence.lines.isEmpty() || !evidence.barcodes.isEmpty();
}

// How far `point` lies inside the region's outline, in the photo's pixels; negative outside it,
// as in the corners of a turned sleeve's bounding box.
double depthIn(const DetectedRectangle &region, QPointF point, QSize size)
{
    std::vector<cv::Point2f> outline;
    for (const QPointF corner :
        { region.topLeft, region.topRight, region.bottomRight, region.bottomLeft }) {
        const QPointF p = toPixels(corner, size);
        outline.emplace_back(float(p.x()), float(p.y()));
    }
    const QPointF p = toPixels(point, size);
    return cv::pointPolygonTest(outline, cv::Point2f(float(p.x()), float(p.y())), true);
}

// The payloads each cover holds, and an evidence of its own for each code on none.
struct Placement
{
    QList<QStringList> payloads;
    QList<PhotoEvidence> loose;
};

// Where the codes no region holds go: each on its own, or, when no cover is outlined, onto the
// one cover the whole photo is.
enum class Unplaced { loose, onThePhoto };

// A code read at one place is one record's: of the regions whose bounding box holds the centre
// of its place, the one whose outline it lies deepest inside, the first of equals. Two outlines
// of one item (a crumpled receipt read as two) may both hold it, and each would otherwise make
// a record of it. The same code read at two places, two copies side by side, is each place's.
Placement placed(const QList<DetectedCode> &codes, const QList<DetectedRectangle> &regions,
    QSize size, Unplaced unplaced = Unplaced::loose)
{
    const bool onThePhoto = regions.isEmpty() && unplaced == Unplaced::onThePhoto;
    Placement placement;
    placement.payloads.resize(onThePhoto ? 1 : regions.size());
    for (const DetectedCode &code : codes) {
        const QPointF centre(midX(code.box), midY(code.box));
        qsizetype owner = onThePhoto ? 0 : -1;
        double deepest = 0;
        for (qsizetype i = 0; i < regions.size(); ++i) {
            if (!containsPoint(regions[i].boundingBox, centre))
                continue;
            const double depth = depthIn(regions[i], centre, size);
            if (owner < 0 || depth > deepest) {
                owner = i;
                deepest = depth;
            }
        }
        if (owner < 0)
            placement.loose.append(barcodeEvidence(code.payload));
        else if (!placement.payloads[owner].contains(code.payload))
            placement.payloads[owner].append(code.payload);
    }
    return placement;
}

} // namespace

QList<DetectedRectangle> coverRegions(const QImage &image, const Engines &engines)
{
    if (image.isNull() || !engines.rectangles)
        return {};
    QList<DetectedRectangle> found = engines.rectangles->detect(image, RectangleLimits {});
    std::stable_sort(
        found.begin(), found.end(), [](const DetectedRectangle &a, const DetectedRectangle &b) {
            return a.boundingBox.width() * a.boundingBox.height()
                > b.boundingBox.width() * b.boundingBox.height();
        });
    QList<DetectedRectangle> accepted;
    for (const DetectedRectangle &region : std::as_const(found)) {
        const double own = region.boundingBox.width() * region.boundingBox.height();
        const bool inside
            = std::any_of(accepted.begin(), accepted.end(), [&](const DetectedRectangle &kept) {
                  double shared = 0;
                  return intersectsWithArea(kept.boundingBox, region.boundingBox, &shared)
                      && shared > 0.5 * own;
              });
        if (!inside)
            accepted.append(region);
    }
    return accepted;
}

PhotoEvidence coverEvidence(
    const QImage &cover, const QStringList &barcodes, const Engines &engines, std::stop_token stop)
{
    auto readTurned = [&](int degrees) {
        const QImage turned
            = degrees == 0 ? cover : cover.transformed(QTransform().rotate(degrees));
        QList<TextBox> read;
        for (const TextBox &box : recognize(turned, kCoverTextHeight, engines)) {
            if (box.confidence >= kMinimumBoxConfidence)
                read.append(box);
        }
        return read;
    };
    QList<TextBox> boxes = readTurned(0);
    // A sleeve lying turned on a table is straightened with any of its sides on top: when it
    // reads as nothing the way it came, it is read a quarter turn each way and upside down.
    for (const int degrees : { 90, 270, 180 }) {
        if (isEvidence(boxes) || stop.stop_requested())
            break;
        boxes = readTurned(degrees);
    }
    // Scraps of texture or of print too small to read are no cover's text.
    if (!isEvidence(boxes))
        boxes.clear();
    std::stable_sort(boxes.begin(), boxes.end(),
        [](const TextBox &a, const TextBox &b) { return a.box.height() > b.box.height(); });
    PhotoEvidence evidence;
    evidence.kind = PhotoEvidence::Kind::cover;
    for (qsizetype i = 0; i < boxes.size() && i < kMaxCoverLines; ++i)
        evidence.lines.append(boxes[i].text);
    evidence.barcodes = barcodes;
    evidence.crop = thumbnail(cover, kCropPixels);
    return evidence;
}

QList<PhotoEvidence> covers(const QImage &image, const QList<DetectedCode> &codes,
    const Engines &engines, std::stop_token stop)
{
    const QList<DetectedRectangle> regions = coverRegions(image, engines);
    if (stop.stop_requested())
        throw CancelledError();
    QList<PhotoEvidence> result;
    if (regions.size() <= 1) {
        QImage source = image;
        QRect region = image.rect();
        if (!regions.isEmpty()) {
            region = pixelRect(regions.front().boundingBox, image.size());
            if (const std::optional<QImage> corrected
                = perspectiveCorrected(image, regions.front()))
                source = *corrected;
        }
        // A barcode beside the one cover outlined is another record's, not this cover's.
        const Placement placement = placed(codes, regions, image.size(), Unplaced::onThePhoto);
        PhotoEvidence evidence = coverEvidence(source, placement.payloads.front(), engines, stop);
        evidence.region = region;
        if (hasContent(evidence))
            result.append(evidence);
        return result + placement.loose;
    }

    // Each cover on its own, with the barcodes on it.
    struct Reading
    {
        QImage cover;
        QRect region;
        QStringList payloads;
        std::optional<PhotoEvidence> evidence;
    };
    QList<Reading> readings;
    QList<DetectedRectangle> usable;
    for (const DetectedRectangle &region : regions) {
        std::optional<QImage> corrected = perspectiveCorrected(image, region);
        if (!corrected)
            continue;
        readings.append(
            { *corrected, pixelRect(region.boundingBox, image.size()), {}, std::nullopt });
        usable.append(region);
    }
    const Placement placement = placed(codes, usable, image.size());
    for (qsizetype i = 0; i < readings.size(); ++i)
        readings[i].payloads = placement.payloads[i];
    if (stop.stop_requested())
        throw CancelledError();
    // Two covers at a time, in region order.
    for (qsizetype i = 0; i < readings.size(); i += 2) {
        if (stop.stop_requested())
            throw CancelledError();
        auto read = [&](qsizetype at) {
            if (at < readings.size())
                readings[at].evidence
                    = coverEvidence(readings[at].cover, readings[at].payloads, engines, stop);
        };
        inParallel([&] { read(i + 1); }, [&] { read(i); });
    }
    for (const Reading &reading : std::as_const(readings)) {
        if (reading.evidence && hasContent(*reading.evidence)) {
            result.append(*reading.evidence);
            result.back().region = reading.region;
        }
    }
    // A barcode on no usable cover is still a record of the photo: kept on its own, as spine
    // reading keeps the barcodes that lie on no spine.
    return result + placement.loose;
}

} // namespace vorla::PhotoAnalyzer

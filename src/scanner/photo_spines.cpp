// Reading a photo of record spines standing side by side: the photo is read turned a quarter
// each way, tall narrow lines are grouped into vertical strips, one per spine, and the columns
// no strip covers are read again on their own.
#include "scanner/photo_analyzer.h"

#include "core/error.h"
#include "scanner/photo_geometry.h"
#include "scanner/photo_reading.h"

#include <QTransform>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vorla::PhotoAnalyzer {

using namespace PhotoGeometry;

namespace {

constexpr int kMaxPasses = 3;
// The shelf's edges are looked for on a reduced picture; an edge is a straight line at least
// this share of the picture's height, within this many degrees of upright.
constexpr int kEdgeSide = 1024;
constexpr double kEdgeLength = 0.2;
constexpr double kEdgeLean = 30.0;
constexpr int kMinimumEdges = 6;
// Leaning less than this (a tangent: about a degree) is upright enough to read.
constexpr double kUprightLean = 0.02;
// A straightened picture is at most this many times as large as the photo.
constexpr double kMaxUprightGrowth = 1.6;
// A box this many times as wide as the median box of its strip leans across spines.
constexpr double kWideBox = 2.0;
// Lines side by side belong to one spine when the gap between them is less than this share of
// the narrower one.
constexpr double kStripGap = 0.35;
// A spine read again at full resolution is cut out with this share of its width on each side.
constexpr double kFullResolutionMargin = 0.5;
constexpr double kTileOverlap = 0.25;
// A spine is about this many times as wide as the column of its lines.
constexpr double kSpineColumns = 2.0;
// Print whose lines are less tall than this many pixels on the reduced reading is read again at
// full resolution: the engine reads well from about 20 pixels up.
constexpr double kSmallPrint = 32;
constexpr double kMinBandWidth = 0.015;
// Bands whose edges lie this close are the same band.
constexpr double kSameBand = 0.001;
constexpr double kStripMargin = 0.004;
// A fragment of a line read in one print gives way to the whole line read in the other print
// of the same turn when it is no more than this much more confident.
constexpr float kPrintMergeMargin = 0.05f;
// A box lies inside another when this share of its area does.
constexpr double kInside = 0.8;
// A box is covered by one of the other turn that spans this share of its width anywhere
// along the spine: the same print read upside down.
constexpr double kCoveredWidth = 0.5;

double area(const QRectF &r)
{
    return r.width() * r.height();
}

int stripCharacters(const Strip &strip)
{
    int count = 0;
    for (const TextBox &box : strip)
        count += readableCharacters(box.text);
    return count;
}

// The share of `inner`'s area that `outer` covers.
double coveredShare(const QRectF &inner, const QRectF &outer)
{
    double shared = 0;
    if (!intersectsWithArea(inner, outer, &shared) || area(inner) <= 0)
        return 0;
    return shared / area(inner);
}

QRectF unionOf(const Strip &strip)
{
    QRectF united = strip.front().box;
    for (const TextBox &box : strip)
        united = united.united(box.box);
    return united;
}

PhotoEvidence spineEvidence(const QImage &image, const Strip &strip)
{
    PhotoEvidence evidence;
    evidence.kind = PhotoEvidence::Kind::spine;
    Strip topDown = strip;
    std::stable_sort(topDown.begin(), topDown.end(),
        [](const TextBox &a, const TextBox &b) { return midY(a.box) > midY(b.box); });
    for (const TextBox &box : std::as_const(topDown))
        evidence.lines.append(box.text);

    const QRectF united = unionOf(strip);
    const double side = 0.3 * united.width();
    const QRectF widened(minX(united) - side, minY(united) - 0.01, united.width() + 2 * side,
        united.height() + 0.02);
    const QRectF area = widened.intersected(kUnit);
    if (area.width() > 0 && area.height() > 0) {
        const QImage cropped = crop(image, area);
        if (!cropped.isNull())
            evidence.crop = thumbnail(cropped, kCropPixels);
    }
    return evidence;
}

std::optional<QImage> warpedUpright(const QImage &photo, const UprightShelf &upright)
{
    const QImage source = photo.convertToFormat(QImage::Format_RGB32);
    QImage warped(upright.size, QImage::Format_RGB32);
    if (source.isNull() || warped.isNull())
        return std::nullopt;
    const QTransform &t = upright.transform;
    const cv::Matx33d matrix(
        t.m11(), t.m21(), t.m31(), t.m12(), t.m22(), t.m32(), t.m13(), t.m23(), t.m33());
    const cv::Mat input(source.height(), source.width(), CV_8UC4,
        const_cast<uchar *>(source.constBits()), static_cast<size_t>(source.bytesPerLine()));
    cv::Mat output(warped.height(), warped.width(), CV_8UC4, warped.bits(),
        static_cast<size_t>(warped.bytesPerLine()));
    cv::warpPerspective(input, output, cv::Mat(matrix), output.size(), cv::INTER_LINEAR,
        cv::BORDER_CONSTANT, cv::Scalar(0, 0, 0, 255));
    return warped;
}

} // namespace

QList<QRectF> readingTiles(const QRectF &band, QSize size)
{
    const double height = band.height() * size.height();
    const double width = band.width() * size.width();
    if (!readsReduced(QSize(int(std::ceil(width)), int(std::ceil(height)))))
        return { band };
    // Side by side, each overlapping the next by a quarter, so a spine cut by one tile's edge
    // stands whole on the next.
    const double tile = double(kReadingPixels) / height / size.width();
    const double step = tile * (1 - kTileOverlap);
    QList<QRectF> tiles;
    for (double x = minX(band);; x += step) {
        const double right = std::min(x + tile, maxX(band));
        tiles.append(QRectF(x, minY(band), right - x, band.height()));
        if (right >= maxX(band))
            break;
    }
    return tiles;
}

bool hasSmallPrint(const Strip &strip, QSize size)
{
    if (!readsReduced(size) || strip.isEmpty())
        return false;
    const double reduction = readingScale(size);
    // The lines of a spine run upright: their boxes' widths are the print's height. A scrap
    // read beside large print does not make it small.
    QList<double> heights;
    for (const TextBox &box : strip)
        heights.append(box.box.width());
    std::sort(heights.begin(), heights.end());
    return heights[heights.size() / 2] * size.width() * reduction < kSmallPrint;
}

Strip atFullResolution(const QImage &image, const Strip &strip, const Engines &engines)
{
    const QRectF united = unionOf(strip);
    const double side = kFullResolutionMargin * united.width();
    const QRectF band
        = QRectF(minX(united) - side, 0, united.width() + 2 * side, 1).intersected(kUnit);
    Strip own;
    for (const TextBox &box : removeOverlaps(readVerticalText(image, band, engines))) {
        if (midX(box.box) >= minX(united) && midX(box.box) <= maxX(united))
            own.append(box);
    }
    return stripCharacters(own) > stripCharacters(strip) ? own : strip;
}

std::optional<UprightShelf> uprightShelf(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    const double scale = std::min(1.0, double(kEdgeSide) / std::max(gray.width(), gray.height()));
    if (scale < 1.0)
        gray = gray.scaled(std::max(1, int(gray.width() * scale)),
            std::max(1, int(gray.height() * scale)),
            Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const cv::Mat source(gray.height(), gray.width(), CV_8UC1,
        const_cast<uchar *>(gray.constBits()), static_cast<size_t>(gray.bytesPerLine()));
    cv::Mat blurred;
    cv::GaussianBlur(source, blurred, cv::Size(5, 5), 0);
    cv::Mat edges;
    cv::Canny(blurred, edges, 40, 120);
    std::vector<cv::Vec4i> segments;
    const double minimumLength = kEdgeLength * gray.height();
    cv::HoughLinesP(edges, segments, 1, std::numbers::pi / 360, int(minimumLength / 2),
        minimumLength, gray.height() * 0.01);

    // Each edge as x = a + b (y - mid-height), weighted by its length.
    struct Edge
    {
        double a;
        double b;
        double weight;
    };
    const double midY = gray.height() / 2.0;
    const double maxLean = std::tan(kEdgeLean * std::numbers::pi / 180);
    std::vector<Edge> found;
    for (const cv::Vec4i &s : segments) {
        const double dy = s[3] - s[1];
        if (std::abs(dy) < 1)
            continue;
        const double b = (s[2] - s[0]) / dy;
        if (std::abs(b) > maxLean)
            continue;
        found.push_back({ s[0] + b * (midY - s[1]), b, std::hypot(s[2] - s[0], dy) });
    }
    if (int(found.size()) < kMinimumEdges)
        return std::nullopt;

    // Edges of a shelf in perspective meet in one point: their lean changes linearly across
    // the photo, b = lean + spread (a - middle). Fitted by weighted least squares three times,
    // each time without the edges that the fit before does not explain.
    const double midX = gray.width() / 2.0;
    double lean = 0;
    double spread = 0;
    std::vector<bool> inlier(found.size(), true);
    for (int round = 0; round < 3; ++round) {
        double sw = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (size_t i = 0; i < found.size(); ++i) {
            if (!inlier[i])
                continue;
            const double w = found[i].weight;
            const double x = found[i].a - midX;
            sw += w;
            sx += w * x;
            sy += w * found[i].b;
            sxx += w * x * x;
            sxy += w * x * found[i].b;
        }
        if (sw <= 0)
            return std::nullopt;
        const double determinant = sw * sxx - sx * sx;
        spread = std::abs(determinant) > 1e-9 ? (sw * sxy - sx * sy) / determinant : 0.0;
        lean = (sy - spread * sx) / sw;
        int kept = 0;
        for (size_t i = 0; i < found.size(); ++i) {
            const double residual = found[i].b - (lean + spread * (found[i].a - midX));
            inlier[i] = std::abs(residual) < 0.06 / (round + 1);
            kept += inlier[i];
        }
        if (kept < kMinimumEdges)
            return std::nullopt;
    }
    const double left = 0.1 * gray.width();
    const double right = 0.9 * gray.width();
    const double leanLeft = lean + spread * (left - midX);
    const double leanRight = lean + spread * (right - midX);
    if (std::abs(leanLeft) < kUprightLean && std::abs(leanRight) < kUprightLean)
        return std::nullopt;

    // The quadrilateral between the edges through the left and right tenths, from the top to
    // the bottom of the photo, onto a rectangle as wide as it is at mid-height; in the photo's
    // own pixels.
    const double h = gray.height();
    QPolygonF from;
    from << QPointF(left - leanLeft * midY, 0) << QPointF(right - leanRight * midY, 0)
         << QPointF(right + leanRight * midY, h) << QPointF(left + leanLeft * midY, h);
    QPolygonF to;
    // The spines keep their length: the lean's run is added to the height.
    const double stretch = std::sqrt(1 + lean * lean);
    to << QPointF(left, 0) << QPointF(right, 0) << QPointF(right, h * stretch)
       << QPointF(left, h * stretch);
    QTransform reduced;
    if (!QTransform::quadToQuad(from, to, reduced))
        return std::nullopt;
    const QTransform toReduced = QTransform::fromScale(scale, scale);
    QTransform transform = toReduced * reduced * toReduced.inverted();
    // Shifted so the whole photo lands in view.
    const QRectF bounds = transform.mapRect(QRectF(image.rect()));
    if (!bounds.isValid()
        || bounds.width() * bounds.height() > kMaxUprightGrowth * image.width() * image.height())
        return std::nullopt;
    transform *= QTransform::fromTranslate(-bounds.left(), -bounds.top());
    return UprightShelf { transform, bounds.size().toSize() };
}

QList<TextBox> readVerticalText(
    const QImage &image, const QRectF &band, const Engines &engines, double scale, bool byBlocks)
{
    QImage cropped = contrastNormalized(crop(image, band));
    if (!cropped.isNull() && scale < 1.0)
        cropped = cropped.scaled(std::max(1, int(cropped.width() * scale)),
            std::max(1, int(cropped.height() * scale)), Qt::IgnoreAspectRatio,
            Qt::SmoothTransformation);
    if (cropped.isNull())
        return {};
    QList<TextBox> turns[2][2];
    // Clockwise, then counter-clockwise: spine text runs either way.
    auto readTurn = [&](int index, Print print) {
        const bool clockwise = index == 0;
        const QImage turned = cropped.transformed(QTransform().rotate(clockwise ? 90 : -90));
        QList<TextBox> read = recognize(turned, 0, engines, print);
        // Sparse line finding skips print beside print of another contrast that finding the
        // page's blocks reads.
        if (read.isEmpty() && byBlocks)
            read = recognize(turned, 0, engines, print, Segmentation::automatic);
        for (TextBox box : std::as_const(read)) {
            const QRectF &r = box.box;
            // Back onto the crop, then onto the photo.
            const QRectF c = clockwise ? QRectF(1 - maxY(r), minX(r), r.height(), r.width())
                                       : QRectF(minY(r), 1 - maxX(r), r.height(), r.width());
            box.box
                = QRectF(minX(band) + minX(c) * band.width(), minY(band) + minY(c) * band.height(),
                    c.width() * band.width(), c.height() * band.height());
            if (box.box.width() * 1.2 <= box.box.height()
                && box.confidence >= kMinimumBoxConfidence)
                turns[index][print == Print::inkOnWhite].append(box);
        }
    };
    inParallel(
        [&] {
            inParallel(
                [&] { readTurn(1, Print::inkOnWhite); }, [&] { readTurn(1, Print::asItIs); });
        },
        [&] {
            inParallel(
                [&] { readTurn(0, Print::inkOnWhite); }, [&] { readTurn(0, Print::asItIs); });
        });
    const QList<TextBox> clockwise = mergePrints(turns[0][0] + turns[0][1]);
    const QList<TextBox> counterClockwise = mergePrints(turns[1][0] + turns[1][1]);
    return withoutCoveredBy(clockwise, counterClockwise)
        + withoutCoveredBy(counterClockwise, clockwise);
}

QList<TextBox> withoutCoveredBy(const QList<TextBox> &boxes, const QList<TextBox> &oppositeTurn)
{
    QList<TextBox> kept;
    for (const TextBox &box : boxes) {
        const bool covered
            = std::any_of(oppositeTurn.begin(), oppositeTurn.end(), [&](const TextBox &other) {
                  const QRectF shared = box.box.intersected(other.box);
                  return other.confidence > box.confidence && !shared.isEmpty()
                      && shared.width() >= kCoveredWidth * box.box.width();
              });
        if (!covered)
            kept.append(box);
    }
    return kept;
}

QList<TextBox> mergePrints(const QList<TextBox> &boxes)
{
    QList<TextBox> merged;
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        const TextBox &box = boxes[i];
        const int length = readableCharacters(box.text);
        bool givesWay = false;
        for (qsizetype j = 0; j < boxes.size() && !givesWay; ++j) {
            const TextBox &other = boxes[j];
            givesWay = j != i && readableCharacters(other.text) > length
                && other.confidence >= box.confidence - kPrintMergeMargin
                && coveredShare(box.box, other.box) >= kInside;
        }
        if (!givesWay)
            merged.append(box);
    }
    return merged;
}

QList<TextBox> removeOverlaps(const QList<TextBox> &boxes)
{
    QList<TextBox> sorted = boxes;
    std::stable_sort(sorted.begin(), sorted.end(),
        [](const TextBox &a, const TextBox &b) { return a.confidence > b.confidence; });
    QList<TextBox> accepted;
    for (const TextBox &box : std::as_const(sorted)) {
        const bool overlaps
            = std::any_of(accepted.begin(), accepted.end(), [&](const TextBox &kept) {
                  double shared = 0;
                  return intersectsWithArea(kept.box, box.box, &shared)
                      && shared > 0.5 * std::min(area(kept.box), area(box.box));
              });
        if (!overlaps)
            accepted.append(box);
    }
    return accepted;
}

QList<Strip> clusterIntoStrips(const QList<TextBox> &boxes)
{
    QList<TextBox> sorted = boxes;
    std::stable_sort(sorted.begin(), sorted.end(),
        [](const TextBox &a, const TextBox &b) { return midX(a.box) < midX(b.box); });
    struct Cluster
    {
        double lo;
        double hi;
        Strip boxes;
    };
    QList<Cluster> clusters;
    for (const TextBox &box : std::as_const(sorted)) {
        const double lo = minX(box.box);
        const double hi = maxX(box.box);
        if (!clusters.isEmpty()) {
            Cluster &last = clusters.back();
            const double overlap = std::min(hi, last.hi) - std::max(lo, last.lo);
            const bool joins = 0.5 * std::min(box.box.width(), last.hi - last.lo) <= overlap
                || lo - last.hi < 0.35 * box.box.width();
            if (joins) {
                last.lo = std::min(last.lo, lo);
                last.hi = std::max(last.hi, hi);
                last.boxes.append(box);
                continue;
            }
        }
        clusters.append({ lo, hi, { box } });
    }
    QList<Strip> strips;
    for (const Cluster &cluster : std::as_const(clusters)) {
        if (stripCharacters(cluster.boxes) >= 4)
            strips.append(cluster.boxes);
    }
    return strips;
}

QList<Strip> splitStrips(const QList<Strip> &strips)
{
    QList<Strip> result;
    for (const Strip &strip : strips) {
        if (strip.size() < 2) {
            result.append(strip);
            continue;
        }
        QList<double> widths;
        for (const TextBox &box : strip)
            widths.append(box.box.width());
        std::sort(widths.begin(), widths.end());
        const double typical = widths[(widths.size() - 1) / 2];
        // Lines stand in one column when they overlap across the spine, or when the gap
        // between them is small beside the narrower of the two: two lines printed side by side
        // on a wide spine. A box much wider than the strip's lines leans across spines and
        // joins no column; it goes to the column it overlaps most.
        auto isWide = [&](const TextBox &box) { return box.box.width() > kWideBox * typical; };
        auto together = [](const TextBox &a, const TextBox &b) {
            const double overlap
                = std::min(maxX(a.box), maxX(b.box)) - std::max(minX(a.box), minX(b.box));
            return overlap > 0 || -overlap < kStripGap * std::min(a.box.width(), b.box.width());
        };
        QList<qsizetype> column(strip.size(), -1);
        qsizetype columns = 0;
        for (qsizetype i = 0; i < strip.size(); ++i) {
            if (isWide(strip[i]) || column[i] >= 0)
                continue;
            column[i] = columns;
            for (QList<qsizetype> open { i }; !open.isEmpty();) {
                const qsizetype at = open.takeLast();
                for (qsizetype j = 0; j < strip.size(); ++j) {
                    if (column[j] < 0 && !isWide(strip[j]) && together(strip[at], strip[j])) {
                        column[j] = columns;
                        open.append(j);
                    }
                }
            }
            ++columns;
        }
        QList<Strip> parts(columns);
        for (qsizetype i = 0; i < strip.size(); ++i) {
            if (column[i] >= 0)
                parts[column[i]].append(strip[i]);
        }
        for (qsizetype i = 0; i < strip.size(); ++i) {
            if (column[i] >= 0)
                continue;
            qsizetype best = -1;
            double most = 0;
            for (qsizetype c = 0; c < parts.size(); ++c) {
                const QRectF united = unionOf(parts[c]);
                const double overlap = std::min(maxX(united), maxX(strip[i].box))
                    - std::max(minX(united), minX(strip[i].box));
                if (overlap > most) {
                    most = overlap;
                    best = c;
                }
            }
            if (best >= 0)
                parts[best].append(strip[i]);
            else
                parts.append({ strip[i] });
        }
        // Columns of scraps stay with the strip's other columns; only columns that are strips
        // of their own are split off.
        QList<Strip> own;
        Strip scraps;
        for (const Strip &part : std::as_const(parts)) {
            if (stripCharacters(part) >= 4)
                own.append(part);
            else
                scraps += part;
        }
        if (own.size() < 2) {
            result.append(strip);
            continue;
        }
        std::sort(own.begin(), own.end(),
            [](const Strip &a, const Strip &b) { return midX(unionOf(a)) < midX(unionOf(b)); });
        // Keep each box in the order it had in the strip.
        for (Strip &part : own) {
            Strip ordered;
            for (const TextBox &box : strip) {
                if (part.contains(box) || (scraps.contains(box) && &part == &own.front()))
                    ordered.append(box);
            }
            part = ordered;
        }
        result += own;
    }
    return result;
}

QList<QRectF> uncoveredBands(const QList<Strip> &strips, double minWidth)
{
    QList<std::pair<double, double>> ranges;
    for (const Strip &strip : strips) {
        if (strip.isEmpty())
            continue;
        const QRectF united = unionOf(strip);
        ranges.append({ minX(united) - kStripMargin, maxX(united) + kStripMargin });
    }
    std::sort(ranges.begin(), ranges.end());
    QList<QRectF> bands;
    double cursor = 0;
    for (const auto &[lo, hi] : std::as_const(ranges)) {
        const double gap = lo - cursor;
        if (gap >= minWidth)
            bands.append(QRectF(cursor, 0, gap, 1));
        cursor = std::max(cursor, hi);
    }
    if (1 - cursor >= minWidth)
        bands.append(QRectF(cursor, 0, 1 - cursor, 1));
    return bands;
}

QList<PhotoEvidence> spines(const QImage &image, const QList<DetectedCode> &codes,
    const Engines &engines, std::stop_token stop)
{
    return spines(image, codes, engines, SmallPrintSearch::wholePhoto, std::move(stop));
}

QList<PhotoEvidence> spines(const QImage &photo, const QList<DetectedCode> &photoCodes,
    const Engines &engines, SmallPrintSearch search, std::stop_token stop)
{
    // Read with the spines standing upright, so each spine's lines make a narrow column.
    QImage image = photo;
    QList<DetectedCode> codes = photoCodes;
    QTransform toPhoto;
    if (const std::optional<UprightShelf> upright = uprightShelf(photo)) {
        if (const std::optional<QImage> warped = warpedUpright(photo, *upright)) {
            image = *warped;
            toPhoto = upright->transform.inverted();
            for (DetectedCode &code : codes) {
                const QPointF centre
                    = fromPixels(upright->transform.map(toPixels(code.box.center(), photo.size())),
                        upright->size);
                code.box.moveCenter(centre);
            }
        }
    }
    if (stop.stop_requested())
        throw CancelledError();
    QList<TextBox> boxes = readVerticalText(image, kUnit, engines);
    QList<TextBox> kept = removeOverlaps(boxes);
    // The same pixels read the same way read the same: a band lying within one read before at
    // the same resolution is not read again.
    QList<std::pair<QRectF, bool>> readBefore;
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        if (stop.stop_requested())
            throw CancelledError();
        const QList<Strip> found = splitStrips(clusterIntoStrips(kept));
        const QList<QRectF> bands = uncoveredBands(found, kMinBandWidth);
        if (bands.isEmpty())
            break;
        // Where half the spines found or more have small print, their neighbours are likely to
        // have print too small for the reduced reading: the columns beside them are read at
        // full resolution. So is a large photo of which the reduced reading makes no spine at
        // all: print half as tall reads as nothing. A shelf of large print is not worth the
        // cost.
        const auto small = std::count_if(found.begin(), found.end(),
            [&](const Strip &strip) { return hasSmallPrint(strip, image.size()); });
        const bool nothingRead = search == SmallPrintSearch::wholePhoto
            && std::none_of(found.begin(), found.end(), isEvidence);
        const bool smallPrint = readsReduced(image.size())
            && ((small > 0 && 2 * small >= found.size()) || nothingRead);
        // A column no wider than the space between two spines' lines holds no spine of its
        // own; it is not worth reading a second way when it reads as empty.
        QList<double> columns;
        for (const Strip &strip : found)
            columns.append(unionOf(strip).width());
        std::sort(columns.begin(), columns.end());
        const double spine = columns.isEmpty() ? 0 : kSpineColumns * columns[columns.size() / 2];
        QList<TextBox> read;
        for (const QRectF &band : bands) {
            // Each band is several readings; a stop between them ends the analysis at once.
            if (stop.stop_requested())
                throw CancelledError();
            const bool byBlocks = band.width() >= spine;
            const bool again = std::any_of(
                readBefore.begin(), readBefore.end(), [&](const std::pair<QRectF, bool> &before) {
                    return before.second == smallPrint
                        && before.first.adjusted(-kSameBand, 0, kSameBand, 0).contains(band);
                });
            if (again)
                continue;
            readBefore.append({ band, smallPrint });
            if (!smallPrint) {
                read
                    += readVerticalText(image, band, engines, readingScale(image.size()), byBlocks);
                continue;
            }
            for (const QRectF &tile : readingTiles(band, image.size()))
                read += readVerticalText(image, tile, engines, 1.0, byBlocks);
        }
        boxes += read;
        // A pass whose boxes all lie on boxes found already changes no strip: reading the same
        // bands again would only find them again.
        const QList<TextBox> grown = removeOverlaps(boxes);
        const bool added = std::any_of(
            grown.begin(), grown.end(), [&](const TextBox &box) { return !kept.contains(box); });
        kept = grown;
        if (!added)
            break;
    }

    QList<Strip> strips;
    for (Strip strip : splitStrips(clusterIntoStrips(kept))) {
        if (hasSmallPrint(strip, image.size()))
            strip = atFullResolution(image, strip, engines);
        if (isEvidence(strip))
            strips.append(strip);
    }
    QList<PhotoEvidence> evidence;
    for (const Strip &strip : strips) {
        evidence.append(spineEvidence(image, strip));
        // The spine's whole column, where its barcode may be printed below its lines.
        const QRectF united = unionOf(strip);
        const QRect column = pixelRect(
            QRectF(minX(united) - 0.3 * united.width(), 0, 1.6 * united.width(), 1), image.size());
        evidence.back().region = toPhoto.mapRect(column).intersected(photo.rect());
    }
    return attach(codes, evidence, strips);
}

QList<PhotoEvidence> attach(const QList<DetectedCode> &codes, QList<PhotoEvidence> spineEvidence,
    const std::optional<QList<Strip>> &strips)
{
    QList<PhotoEvidence> loose;
    for (const DetectedCode &code : codes) {
        const double x = midX(code.box);
        qsizetype owner = -1;
        if (strips) {
            for (qsizetype i = 0; i < strips->size() && i < spineEvidence.size() && owner < 0;
                 ++i) {
                const Strip &strip = (*strips)[i];
                const bool under = std::any_of(strip.begin(), strip.end(),
                    [x](const TextBox &box) { return minX(box.box) <= x && x <= maxX(box.box); });
                if (under)
                    owner = i;
            }
        }
        if (owner >= 0) {
            spineEvidence[owner].barcodes.append(code.payload);
        } else {
            loose.append(barcodeEvidence(code.payload));
        }
    }
    return spineEvidence + loose;
}

} // namespace vorla::PhotoAnalyzer

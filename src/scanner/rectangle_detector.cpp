#include "scanner/rectangle_detector.h"

#include "scanner/photo_geometry.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace vorla {

namespace {

// Outlines are looked for on a reduced picture: a cover is hundreds of pixels there still.
constexpr int kDetectionSide = 1024;
// The reach of the smoothing that takes a table's texture away and keeps a sleeve's edge, in
// pixels of the reduced picture.
constexpr int kTextureFilter = 7;
// A white sleeve on a light table differs from it by a few grey levels only, which the texture
// filter smooths away. Such faint edges are looked for too, on a plain table: where they cover
// less than this share of the picture, rather than every grain of wood or thread of cloth.
constexpr int kFaintEdge = 6;
constexpr double kPlainTable = 0.06;
// The two sides of a sleeve seen in full around a corner lie on edges along this share.
constexpr double kVisibleSideSupport = 0.85;
constexpr double kHiddenSideWeight = 0.6;
// The whole outline of a sleeve with a corner hidden lies on edges along at least this share.
constexpr double kHiddenOutlineSupport = 0.5;
// A rectangle with a hidden corner sharing more than this share of its area with an outline
// seen whole is that outline, read less well.
constexpr double kHiddenOverlap = 0.3;

struct Candidate
{
    std::array<cv::Point2d, 4> corners; // top-left, top-right, bottom-right, bottom-left (pixels)
    double area = 0;
    double confidence = 0;
};

double length(cv::Point2d a, cv::Point2d b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Corners in the order top-left, top-right, bottom-right, bottom-left: around the centroid,
// clockwise on screen, starting from the one nearest the top-left.
std::array<cv::Point2d, 4> ordered(const std::vector<cv::Point2d> &polygon)
{
    cv::Point2d centre(0, 0);
    for (const cv::Point2d &p : polygon)
        centre += p;
    centre *= 0.25;
    std::array<cv::Point2d, 4> corners;
    for (size_t i = 0; i < 4; ++i)
        corners[i] = polygon[i];
    std::sort(corners.begin(), corners.end(), [&](cv::Point2d a, cv::Point2d b) {
        return std::atan2(a.y - centre.y, a.x - centre.x)
            < std::atan2(b.y - centre.y, b.x - centre.x);
    });
    const auto first = std::min_element(corners.begin(), corners.end(),
        [](cv::Point2d a, cv::Point2d b) { return a.x + a.y < b.x + b.y; });
    std::rotate(corners.begin(), first, corners.end());
    return corners;
}

bool cornersAreSquare(const std::array<cv::Point2d, 4> &c, double toleranceDegrees)
{
    for (size_t i = 0; i < 4; ++i) {
        const cv::Point2d a = c[(i + 3) % 4] - c[i];
        const cv::Point2d b = c[(i + 1) % 4] - c[i];
        const double cosine = a.dot(b) / (std::hypot(a.x, a.y) * std::hypot(b.x, b.y));
        const double degrees = std::acos(std::clamp(cosine, -1.0, 1.0)) * 180.0 / std::numbers::pi;
        if (std::abs(degrees - 90.0) > toleranceDegrees)
            return false;
    }
    return true;
}

// The share of points along the outline that lie on a detected edge: what a strong outline
// has and a chance polygon in texture does not.
double edgeSupport(const cv::Mat &edges, const std::array<cv::Point2d, 4> &c)
{
    int on = 0;
    int total = 0;
    for (size_t i = 0; i < 4; ++i) {
        const cv::Point2d a = c[i];
        const cv::Point2d b = c[(i + 1) % 4];
        const int steps = std::max(1, int(length(a, b)));
        for (int s = 0; s < steps; ++s) {
            const cv::Point2d p = a + (b - a) * (double(s) / steps);
            const int x = std::clamp(int(std::lround(p.x)), 0, edges.cols - 1);
            const int y = std::clamp(int(std::lround(p.y)), 0, edges.rows - 1);
            ++total;
            if (edges.at<uchar>(y, x))
                ++on;
        }
    }
    return total ? double(on) / total : 0.0;
}

// The share of points along the segment from a to b that lie on a detected edge.
double sideSupport(const cv::Mat &edges, cv::Point2d a, cv::Point2d b)
{
    const int steps = std::max(1, int(length(a, b)));
    int on = 0;
    for (int s = 0; s < steps; ++s) {
        const cv::Point2d p = a + (b - a) * (double(s) / steps);
        const int x = std::clamp(int(std::lround(p.x)), 0, edges.cols - 1);
        const int y = std::clamp(int(std::lround(p.y)), 0, edges.rows - 1);
        on += edges.at<uchar>(y, x) != 0;
    }
    return double(on) / steps;
}

// The rectangles that two sides meeting at a right angle in `polygon` span: the fourth corner
// opposite their meeting point. A side cut short by another sleeve lying over it is lengthened
// to the other side's length, as sleeves are square.
std::vector<Candidate> threeCornered(const std::vector<cv::Point> &polygon, double minimumSide,
    const RectangleLimits &limits, const cv::Mat &edges)
{
    std::vector<Candidate> found;
    const size_t n = polygon.size();
    if (n < 3)
        return found;
    for (size_t i = 0; i < n; ++i) {
        const cv::Point2d b(polygon[i]);
        cv::Point2d a(polygon[(i + n - 1) % n]);
        cv::Point2d c(polygon[(i + 1) % n]);
        const double ab = length(a, b);
        const double cb = length(c, b);
        if (std::min(ab, cb) < minimumSide * 0.5)
            continue;
        const cv::Point2d u = (a - b) / ab;
        const cv::Point2d v = (c - b) / cb;
        const double degrees
            = std::acos(std::clamp(u.dot(v), -1.0, 1.0)) * 180.0 / std::numbers::pi;
        if (std::abs(degrees - 90.0) > limits.quadratureTolerance / 2)
            continue;
        if (sideSupport(edges, a, b) < kVisibleSideSupport
            || sideSupport(edges, b, c) < kVisibleSideSupport)
            continue;
        const double side = std::max(ab, cb);
        if (std::min(ab, cb) < limits.minimumAspectRatio * side) {
            a = b + u * side;
            c = b + v * side;
        }
        const cv::Point2d d = a + c - b;
        Candidate candidate;
        candidate.corners = ordered({ a, b, c, d });
        // The two sides seen count more; the hidden ones lie partly under another sleeve, but
        // not wholly.
        const double whole = edgeSupport(edges, candidate.corners);
        if (whole < kHiddenOutlineSupport)
            continue;
        candidate.confidence
            = (sideSupport(edges, a, b) + sideSupport(edges, b, c)) / 2 * kHiddenSideWeight
            + whole * (1 - kHiddenSideWeight);
        found.push_back(candidate);
    }
    return found;
}

double sharedArea(const Candidate &a, const Candidate &b)
{
    std::vector<cv::Point2f> first, second, shared;
    for (size_t i = 0; i < 4; ++i) {
        first.emplace_back(a.corners[i]);
        second.emplace_back(b.corners[i]);
    }
    return cv::intersectConvexConvex(first, second, shared, true);
}

QRectF boundsOf(const std::array<cv::Point2d, 4> &c)
{
    QPolygonF polygon;
    for (const cv::Point2d &p : c)
        polygon << QPointF(p.x, p.y);
    return polygon.boundingRect();
}

// Two outlines of one cover (the inner and outer side of its edge, or its print border).
bool sameOutline(const Candidate &a, const Candidate &b, double tolerance)
{
    for (size_t i = 0; i < 4; ++i) {
        if (length(a.corners[i], b.corners[i]) > tolerance)
            return false;
    }
    return true;
}

} // namespace

QList<DetectedRectangle> OpenCVRectangleDetector::detect(
    const QImage &image, const RectangleLimits &limits) const
{
    QList<DetectedRectangle> result;
    if (image.isNull() || limits.maximumObservations <= 0)
        return result;
    QImage colour = image.convertToFormat(QImage::Format_RGB32);
    if (std::max(colour.width(), colour.height()) > kDetectionSide)
        colour = colour.scaled(colour.size()
                                   .scaled(kDetectionSide, kDetectionSide, Qt::KeepAspectRatio)
                                   .expandedTo(QSize(1, 1)),
            Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QSize size = colour.size();
    const cv::Mat source(colour.height(), colour.width(), CV_8UC4,
        const_cast<uchar *>(colour.constBits()), static_cast<size_t>(colour.bytesPerLine()));
    // Edges of every colour channel: a red sleeve on a brown table differs in hue more than in
    // brightness. The table's texture (wood grain, the weave of a cloth) is smoothed away first
    // by a filter that keeps strong edges such as a sleeve's.
    std::vector<cv::Mat> channels;
    cv::split(source, channels);
    cv::Mat edges = cv::Mat::zeros(source.size(), CV_8UC1);
    for (int c = 0; c < 3; ++c) {
        cv::Mat smoothed;
        cv::bilateralFilter(channels[size_t(c)], smoothed, kTextureFilter, 30, kTextureFilter);
        cv::GaussianBlur(smoothed, smoothed, cv::Size(5, 5), 0);
        cv::Mat channelEdges;
        cv::Canny(smoothed, channelEdges, 40, 120);
        edges |= channelEdges;
    }
    cv::Mat faint = cv::Mat::zeros(source.size(), CV_8UC1);
    for (int c = 0; c < 3; ++c) {
        cv::Mat smoothed;
        cv::GaussianBlur(channels[size_t(c)], smoothed, cv::Size(7, 7), 0);
        cv::Mat channelEdges;
        cv::Canny(smoothed, channelEdges, kFaintEdge, 3 * kFaintEdge);
        faint |= channelEdges;
    }
    if (cv::countNonZero(faint) < kPlainTable * double(faint.total())) {
        // Faint edges break where the noise is stronger than the step: closed up first.
        cv::morphologyEx(faint, faint, cv::MORPH_CLOSE,
            cv::getStructuringElement(cv::MORPH_RECT, cv::Size(7, 7)));
        edges |= faint;
    }
    cv::dilate(edges, edges, cv::Mat(), cv::Point(-1, -1), 1);
    // An outline is measured against the edges within a pixel or two of it: a faint edge in
    // noise runs a little ragged.
    cv::Mat near;
    cv::dilate(edges, near, cv::Mat(), cv::Point(-1, -1), 1);

    // A sleeve cut off by the photo's border is closed by it, so the outlines are also looked
    // for with the border drawn in. The border is no edge of a sleeve, though: outlines are
    // measured without it.
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(edges, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    cv::Mat framed = edges.clone();
    cv::rectangle(framed, cv::Rect(0, 0, framed.cols, framed.rows), cv::Scalar(255), 1);
    std::vector<std::vector<cv::Point>> cut;
    cv::findContours(framed, cut, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    contours.insert(contours.end(), cut.begin(), cut.end());

    const double smaller = std::min(size.width(), size.height());
    const double minimumSide = limits.minimumSize * smaller;
    std::vector<Candidate> candidates;
    std::vector<Candidate> hidden;
    auto consider = [&](Candidate candidate, double minimumConfidence,
                        std::vector<Candidate> &into) {
        const auto &c = candidate.corners;
        const double across = (length(c[0], c[1]) + length(c[3], c[2])) / 2;
        const double down = (length(c[0], c[3]) + length(c[1], c[2])) / 2;
        const double shorter = std::min(across, down);
        const double aspect = shorter / std::max(across, down);
        if (aspect < limits.minimumAspectRatio || aspect > limits.maximumAspectRatio
            || shorter < minimumSide || !cornersAreSquare(c, limits.quadratureTolerance))
            return;
        candidate.confidence = std::max(candidate.confidence, edgeSupport(near, c));
        if (candidate.confidence < minimumConfidence)
            return;
        candidate.area = across * down;
        into.push_back(candidate);
    };
    for (const std::vector<cv::Point> &contour : contours) {
        if (std::abs(cv::contourArea(contour)) < minimumSide * minimumSide * 0.5)
            continue;
        std::vector<cv::Point> polygon;
        cv::approxPolyDP(contour, polygon, 0.02 * cv::arcLength(contour, true), true);
        // A sleeve with one corner hidden under another, or two sleeves whose outlines merged:
        // each corner with two sides of a sleeve's proportions stands for the rectangle they
        // span, when those two sides are clearly outlined.
        const bool quadrilateral = polygon.size() == 4 && cv::isContourConvex(polygon);
        if (!quadrilateral) {
            for (const Candidate &partly : threeCornered(polygon, minimumSide, limits, near))
                consider(partly, limits.minimumConfidence, hidden);
            continue;
        }
        Candidate candidate;
        std::vector<cv::Point2d> corners(polygon.begin(), polygon.end());
        candidate.corners = ordered(corners);
        consider(candidate, limits.minimumConfidence, candidates);
    }
    // An outline seen whole is surer than one pieced together from two sides: a rectangle with
    // a hidden corner counts only where no whole outline overlaps it. Two pieced together may
    // overlap each other, as the sleeves they stand for do.
    const std::vector<Candidate> whole = candidates;
    for (const Candidate &partly : hidden) {
        const bool overlapsWhole
            = std::any_of(whole.begin(), whole.end(), [&](const Candidate &whole) {
                  return sharedArea(whole, partly) > kHiddenOverlap * partly.area;
              });
        if (!overlapsWhole)
            candidates.push_back(partly);
    }

    // Duplicates first, so the count limit keeps distinct outlines.
    std::stable_sort(candidates.begin(), candidates.end(),
        [](const Candidate &a, const Candidate &b) { return a.confidence > b.confidence; });
    std::vector<Candidate> distinct;
    for (const Candidate &candidate : candidates) {
        const bool repeated = std::any_of(distinct.begin(), distinct.end(),
            [&](const Candidate &kept) { return sameOutline(kept, candidate, 0.04 * smaller); });
        if (!repeated)
            distinct.push_back(candidate);
    }
    std::stable_sort(distinct.begin(), distinct.end(),
        [](const Candidate &a, const Candidate &b) { return a.area > b.area; });
    if (distinct.size() > size_t(limits.maximumObservations))
        distinct.resize(size_t(limits.maximumObservations));

    for (const Candidate &candidate : distinct) {
        const auto &c = candidate.corners;
        auto normalized
            = [&](cv::Point2d p) { return PhotoGeometry::fromPixels(QPointF(p.x, p.y), size); };
        DetectedRectangle rectangle;
        rectangle.topLeft = normalized(c[0]);
        rectangle.topRight = normalized(c[1]);
        rectangle.bottomRight = normalized(c[2]);
        rectangle.bottomLeft = normalized(c[3]);
        const QRectF pixels = boundsOf(c);
        rectangle.boundingBox = PhotoGeometry::fromTopLeftUnit(
            QRectF(pixels.x() / size.width(), pixels.y() / size.height(),
                pixels.width() / size.width(), pixels.height() / size.height()));
        rectangle.confidence = candidate.confidence;
        result.append(rectangle);
    }
    return result;
}

std::optional<QImage> perspectiveCorrected(const QImage &photo, const DetectedRectangle &region)
{
    if (photo.isNull())
        return std::nullopt;
    const QSize size = photo.size();
    auto pixels = [&](QPointF p) {
        const QPointF q = PhotoGeometry::toPixels(p, size);
        return cv::Point2f(float(q.x()), float(q.y()));
    };
    const cv::Point2f from[4] = { pixels(region.topLeft), pixels(region.topRight),
        pixels(region.bottomRight), pixels(region.bottomLeft) };
    const double width = std::max(cv::norm(from[1] - from[0]), cv::norm(from[2] - from[3]));
    const double height = std::max(cv::norm(from[3] - from[0]), cv::norm(from[2] - from[1]));
    const int w = int(std::lround(width));
    const int h = int(std::lround(height));
    if (w < 2 || h < 2 || qint64(w) * h > qint64(size.width()) * size.height() * 4)
        return std::nullopt;
    const cv::Point2f to[4]
        = { { 0, 0 }, { float(w), 0 }, { float(w), float(h) }, { 0, float(h) } };
    const cv::Mat transform = cv::getPerspectiveTransform(from, to);

    const QImage source = photo.convertToFormat(QImage::Format_RGB32);
    const cv::Mat input(source.height(), source.width(), CV_8UC4,
        const_cast<uchar *>(source.constBits()), static_cast<size_t>(source.bytesPerLine()));
    QImage corrected(w, h, QImage::Format_RGB32);
    if (corrected.isNull())
        return std::nullopt;
    cv::Mat output(h, w, CV_8UC4, corrected.bits(), static_cast<size_t>(corrected.bytesPerLine()));
    cv::warpPerspective(
        input, output, transform, output.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    return corrected;
}

} // namespace vorla

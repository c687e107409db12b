#include "scanner/label_circle.h"

#include <QPainter>
#include <QPainterPath>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace vorla {

namespace {

// Circles are looked for on the photo reduced to this many pixels on its longer side.
constexpr int kSearchSide = 800;
// A label spans a tenth to half of the photo's shorter side; two labels are never closer than
// a quarter of it.
constexpr double kSmallestRadius = 0.1;
constexpr double kLargestRadius = 0.5;
constexpr double kLabelSpacing = 0.25;
// Canny's upper threshold and the votes a circle needs in OpenCV's gradient Hough transform.
constexpr double kEdgeThreshold = 120;
constexpr double kVotes = 40;
// The disc around the rim is this dark at most; the label lighter by this much at least.
constexpr int kDarkestDisc = 80;
constexpr int kLabelContrast = 40;
// The disc is dark for at least this share of the smallest label's radius beyond the rim.
constexpr double kDiscBand = 0.15;
// At least this share of the ring around the rim lies on the photo.
constexpr double kRingOnPhoto = 0.4;
// What is left of the label inside its rim, where the disc's edge no longer shows.
constexpr double kInsideRim = 0.96;
// Levelling looks at the label this many pixels a side, for tilts of up to 45 degrees.
constexpr int kLevellingSide = 400;
constexpr int kInkContrast = 24;
constexpr int kLargestTilt = 45;
// Pixels a row of the levelling profile: wide enough that the pixel grid's own diagonals do not
// show as rows, narrow beside a line of print.
constexpr double kRowHeight = 3;

cv::Mat grayMat(const QImage &gray)
{
    return cv::Mat(gray.height(), gray.width(), CV_8UC1, const_cast<uchar *>(gray.constBits()),
        static_cast<size_t>(gray.bytesPerLine()));
}

QImage grayWithin(const QImage &image, int side)
{
    QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    if (std::max(gray.width(), gray.height()) > side)
        gray = gray.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return gray;
}

// The grey levels on circles of the given radii (shares of `radius`) around `centre` that lie
// on the picture.
std::vector<uchar> samples(const cv::Mat &gray, cv::Point2f centre, double radius,
    std::initializer_list<double> radii, int *possible = nullptr)
{
    std::vector<uchar> values;
    int count = 0;
    for (const double share : radii) {
        for (int degrees = 0; degrees < 360; degrees += 4) {
            ++count;
            const double angle = degrees * std::numbers::pi / 180;
            const int x = int(std::lround(centre.x + share * radius * std::cos(angle)));
            const int y = int(std::lround(centre.y + share * radius * std::sin(angle)));
            if (x >= 0 && y >= 0 && x < gray.cols && y < gray.rows)
                values.push_back(gray.at<uchar>(y, x));
        }
    }
    if (possible)
        *possible = count;
    return values;
}

int median(std::vector<uchar> values)
{
    if (values.empty())
        return 0;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// The label's own colour: each channel's median on rings well inside the rim, away from the
// spindle hole.
QColor labelColour(const QImage &cut, QPointF centre, double radius)
{
    const QImage colour = cut.convertToFormat(QImage::Format_RGB32);
    std::array<std::vector<uchar>, 3> channels;
    for (const double share : { 0.5, 0.65, 0.8, 0.9 }) {
        for (int degrees = 0; degrees < 360; degrees += 3) {
            const double angle = degrees * std::numbers::pi / 180;
            const QPoint at(int(std::lround(centre.x() + share * radius * std::cos(angle))),
                int(std::lround(centre.y() + share * radius * std::sin(angle))));
            if (!colour.rect().contains(at))
                continue;
            const QRgb pixel = colour.pixel(at);
            channels[0].push_back(uchar(qRed(pixel)));
            channels[1].push_back(uchar(qGreen(pixel)));
            channels[2].push_back(uchar(qBlue(pixel)));
        }
    }
    return QColor(median(channels[0]), median(channels[1]), median(channels[2]));
}

} // namespace

std::optional<LabelCircle> findLabelCircle(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    // A photo many times larger is first thinned out roughly: smoothing all its pixels would
    // cost more than the search itself.
    const QImage thinned = std::max(image.width(), image.height()) > 2 * kSearchSide
        ? image.scaled(
            2 * kSearchSide, 2 * kSearchSide, Qt::KeepAspectRatio, Qt::FastTransformation)
        : image;
    const QImage gray = grayWithin(thinned, kSearchSide);
    const double scale = double(image.width()) / gray.width();
    cv::Mat smoothed;
    cv::medianBlur(grayMat(gray), smoothed, 5);
    const int shorter = std::min(gray.width(), gray.height());
    std::vector<cv::Vec3f> circles;
    cv::HoughCircles(smoothed, circles, cv::HOUGH_GRADIENT, 1.0, kLabelSpacing * shorter,
        kEdgeThreshold, kVotes, int(kSmallestRadius * shorter), int(kLargestRadius * shorter));
    // Most votes first. A circle found is the label's rim or the disc's edge around it: from
    // its centre, the rim is where the grey levels, ring by ring, turn to the disc's dark.
    const int smallest = int(kSmallestRadius * shorter);
    const int largest = int(kLargestRadius * shorter);
    for (const cv::Vec3f &circle : circles) {
        const cv::Point2f centre(circle[0], circle[1]);
        std::vector<int> levels(size_t(largest) + 1, 255);
        for (int r = smallest / 2; r <= largest; ++r)
            levels[size_t(r)] = median(samples(smoothed, centre, r, { 1.0 }));
        const int band = std::max(3, int(kDiscBand * smallest));
        for (int r = smallest; r + band <= largest; ++r) {
            const bool dark = std::all_of(levels.begin() + r, levels.begin() + r + band,
                [](int level) { return level <= kDarkestDisc; });
            if (!dark)
                continue;
            int possible = 0;
            const std::vector<uchar> disc
                = samples(smoothed, centre, r, { 1.05, 1.12, 1.2 }, &possible);
            const std::vector<uchar> label = samples(smoothed, centre, r, { 0.55, 0.7, 0.85 });
            if (double(disc.size()) >= kRingOnPhoto * possible && !label.empty()
                && median(label) - median(disc) >= kLabelContrast)
                return LabelCircle { QPointF(centre.x, centre.y) * scale, r * scale };
            break;
        }
    }
    return std::nullopt;
}

QImage labelCutOut(const QImage &image, const LabelCircle &circle)
{
    const QRect square = QRectF(circle.centre.x() - circle.radius,
        circle.centre.y() - circle.radius, 2 * circle.radius, 2 * circle.radius)
                             .toAlignedRect()
                             .intersected(image.rect());
    if (square.isEmpty())
        return {};
    QImage cut = image.copy(square).convertToFormat(QImage::Format_RGB32);
    const QPointF centre = circle.centre - square.topLeft();
    const QColor paper = labelColour(cut, centre, circle.radius);
    {
        QPainter painter(&cut);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath outside;
        outside.setFillRule(Qt::OddEvenFill);
        outside.addRect(QRectF(cut.rect()));
        outside.addEllipse(centre, kInsideRim * circle.radius, kInsideRim * circle.radius);
        painter.fillPath(outside, paper);
    }
    const double angle = levellingAngle(cut);
    if (angle == 0)
        return cut;
    // Turned about its centre on a square of its own colour: the round label keeps all of it.
    QImage level(cut.size(), QImage::Format_RGB32);
    level.fill(paper);
    QPainter painter(&level);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(centre);
    painter.rotate(angle);
    painter.translate(-centre);
    painter.drawImage(QPointF(0, 0), cut);
    return level;
}

double levellingAngle(const QImage &picture)
{
    if (picture.isNull())
        return 0;
    const QImage gray = grayWithin(picture, kLevellingSide);
    // Print of either colour: the pixels far from their neighbourhood's mean.
    const cv::Mat source = grayMat(gray);
    cv::Mat background;
    const int side = std::max(3, std::max(gray.width(), gray.height()) / 12) | 1;
    cv::blur(source, background, cv::Size(side, side));
    std::vector<cv::Point2f> ink;
    for (int y = 0; y < source.rows; ++y) {
        for (int x = 0; x < source.cols; ++x) {
            if (std::abs(int(source.at<uchar>(y, x)) - int(background.at<uchar>(y, x)))
                > kInkContrast)
                ink.emplace_back(float(x - source.cols / 2.0), float(y - source.rows / 2.0));
        }
    }
    if (ink.size() < 50)
        return 0;
    // The turn whose rows of print are the most sharply separated: the ink changes most from
    // row to row when every line of print starts and ends on rows of its own.
    const int rows = int(std::ceil(std::hypot(source.cols, source.rows) / kRowHeight)) + 2;
    std::vector<int> counts(size_t(rows), 0);
    double best = -1;
    int bestAngle = 0;
    // The smaller turn first, so a tie keeps it.
    for (int step = 0; step <= 2 * kLargestTilt; ++step) {
        const int degrees = (step % 2 ? 1 : -1) * ((step + 1) / 2);
        const double angle = degrees * std::numbers::pi / 180;
        const double sine = std::sin(angle);
        const double cosine = std::cos(angle);
        std::fill(counts.begin(), counts.end(), 0);
        for (const cv::Point2f &point : ink) {
            const int row
                = int(std::floor((point.x * sine + point.y * cosine) / kRowHeight)) + rows / 2;
            ++counts[size_t(std::clamp(row, 0, rows - 1))];
        }
        double sharpness = 0;
        for (size_t row = 1; row < counts.size(); ++row)
            sharpness += double(counts[row] - counts[row - 1]) * (counts[row] - counts[row - 1]);
        if (sharpness > best) {
            best = sharpness;
            bestAngle = degrees;
        }
    }
    return bestAngle;
}

} // namespace vorla

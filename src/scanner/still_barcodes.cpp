#include "scanner/still_barcodes.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <QHash>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>

namespace vorla::StillBarcodes {

namespace {

// The decoder reads at most this many pixels a side as they are; views are made no larger.
constexpr int kDecoderSide = 2048;
// A picture is enlarged at most this much; below the smallest gain enlarging shows nothing new.
constexpr double kEnlargement = 2.0;
constexpr double kSmallestEnlargement = 1.25;
// A tilt the decoder's scan lines already tolerate; turning by it moves every bar edge to other
// pixels, so a reading there is independent of the upright one.
constexpr double kSmallTurn = 3.0;
// Local contrast: neighbourhoods of an eighth of the picture a side, their contrast clipped
// so that noise on a plain background is not raised to bars.
constexpr double kClaheClip = 2.5;
constexpr int kClaheTiles = 8;
// The place read again around a reading: its box widened by this share of its longer side
// on each side (a linear code's box may be only the scan lines that read it), and by a few
// pixels more for the quiet zone of a small code.
constexpr double kSurroundings = 0.6;
constexpr int kQuietPixels = 24;
// The thresholded view: enlarged this much, so an edge's place between two pixels survives the
// cut; the level taken from the darkest and lightest pixels within this many of the picture's
// pixels, more than the widest bar at the module sizes where the cut is needed; where they
// differ by less than this share of the place's contrast, plain paper.
constexpr double kThresholdEnlargement = 3.0;
constexpr double kLevelReach = 16;
constexpr double kFlatShare = 0.2;
// The close reach, a few modules at the sizes where the cut is needed, and the sharpening of
// its second variant, in the picture's pixels.
constexpr double kNearReach = 6;
constexpr double kSharpening = 1.2;
// Along bars that stand upright or lie flat, the cut keeps this share of the rows (columns):
// they repeat each other.
constexpr double kAlongBars = 0.5;
// Around a symbol's box, the share of its longer side that its bars and quiet zone reach; and
// across a symbol near an axis, read along a line that spans its bars' slant already, the share
// enough for a few clean lines.
constexpr double kCutMargin = 0.35;
constexpr double kCutBarMargin = 0.15;
// The module size the cut is made for; a place whose modules are larger is reduced to it.
constexpr double kCutModule = 2.0;
// The other scales a disputed place is read at.
constexpr std::array kOtherScales = { 1.5, 2.5, 3.0 };
// Below this many pixels a module, a retail code goes through the thresholded views too.
constexpr double kSmallModule = 3.0;

cv::Mat matOf(QImage &gray)
{
    return cv::Mat(gray.height(), gray.width(), CV_8UC1, gray.bits(),
        static_cast<size_t>(gray.bytesPerLine()));
}

QImage imageOf(const cv::Mat &mat)
{
    QImage result(mat.cols, mat.rows, QImage::Format_Grayscale8);
    cv::Mat target = matOf(result);
    mat.copyTo(target);
    return result;
}

// One view of a picture: its pixels, and the map from the picture's pixels onto them.
struct Viewed
{
    QImage picture;
    cv::Matx23d forward = cv::Matx23d(1, 0, 0, 0, 1, 0);
};

// The scale a view is read at: enlarged as far as the decoder reads it as it is, or at the
// picture's own size, either reduced to what the decoder reads.
double viewScale(QSize size, View view)
{
    const double largest = double(kDecoderSide) / std::max(size.width(), size.height());
    return std::min(view.enlarged ? kEnlargement : 1.0, largest);
}

// The darkest and lightest pixels within `reach` of each one, smoothed.
std::pair<cv::Mat, cv::Mat> extremes(const cv::Mat &picture, cv::Size reach)
{
    const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, reach);
    cv::Mat darkest;
    cv::Mat lightest;
    cv::erode(picture, darkest, kernel);
    cv::dilate(picture, lightest, kernel);
    cv::blur(darkest, darkest, reach);
    cv::blur(lightest, lightest, reach);
    return { darkest, lightest };
}

// Enlarged by `scale` across the bars (along rows, columns or both), then cut at the level
// halfway between the darkest and lightest pixels close around each one, which follows the
// paler narrow bars and spaces a blur leaves; inside a wide bar, where nothing close differs,
// halfway over a wider reach; plain paper stays white.
cv::Mat thresholded(const cv::Mat &source, double scale, View::Cut cut, View::Across across)
{
    const double sx = across == View::Across::columns ? kAlongBars : scale;
    const double sy = across == View::Across::rows ? kAlongBars : scale;
    cv::Mat picture = source;
    if (sx != 1.0 || sy != 1.0)
        cv::resize(source, picture, cv::Size(), sx, sy, cv::INTER_LINEAR);
    if (cut == View::Cut::sharpened) {
        cv::Mat soft;
        cv::GaussianBlur(picture, soft, cv::Size(0, 0), kSharpening * sx, kSharpening * sy);
        cv::addWeighted(picture, 2.0, soft, -1.0, 0, picture);
    }
    auto odd = [](double pixels) { return std::max(3, int(std::lround(pixels)) | 1); };
    const auto [nearDark, nearLight]
        = extremes(picture, cv::Size(odd(kNearReach * sx), odd(kNearReach * sy)));
    const auto [farDark, farLight]
        = extremes(picture, cv::Size(odd(kLevelReach * sx), odd(kLevelReach * sy)));
    double low = 0;
    double high = 0;
    cv::minMaxLoc(picture, &low, &high);
    const int flat = int(kFlatShare * (high - low));
    cv::Mat result(picture.size(), CV_8UC1);
    for (int y = 0; y < picture.rows; ++y) {
        const uchar *p = picture.ptr<uchar>(y);
        const uchar *nd = nearDark.ptr<uchar>(y);
        const uchar *nl = nearLight.ptr<uchar>(y);
        const uchar *fd = farDark.ptr<uchar>(y);
        const uchar *fl = farLight.ptr<uchar>(y);
        uchar *r = result.ptr<uchar>(y);
        for (int x = 0; x < picture.cols; ++x) {
            bool light = true;
            if (nl[x] - nd[x] >= flat)
                light = 2 * p[x] > nd[x] + nl[x];
            else if (fl[x] - fd[x] >= flat)
                light = 2 * p[x] > fd[x] + fl[x];
            r[x] = light ? 255 : 0;
        }
    }
    return result;
}

std::optional<Viewed> viewOf(QImage gray, View view)
{
    if (view == kAsItIs)
        return Viewed { gray };
    if (view.cut != View::Cut::none) {
        const double scale = std::min(kThresholdEnlargement,
            double(kDecoderSide) / std::max(gray.width(), gray.height()));
        const cv::Mat cut = thresholded(matOf(gray), scale, view.cut, view.across);
        return Viewed { imageOf(cut),
            cv::Matx23d(double(cut.cols) / gray.width(), 0, 0, 0,
                double(cut.rows) / gray.height(), 0) };
    }
    const double scale = viewScale(gray.size(), view);
    // Enlarging by less shows the decoder nothing new; a turn is still worth reading.
    if (view.enlarged && view.turn == 0 && scale < kSmallestEnlargement)
        return std::nullopt;
    const cv::Mat source = matOf(gray);
    cv::Mat picture = source;
    const cv::Size size(std::max(1, int(std::lround(gray.width() * scale))),
        std::max(1, int(std::lround(gray.height() * scale))));
    // Cubic enlarging keeps the bars' edges steepest; the other views smooth them, so that
    // their readings do not follow the same pixels.
    const bool plainlyEnlarged = view.turn == 0 && !view.evenedLight;
    int interpolation = cv::INTER_LINEAR;
    if (scale < 1)
        interpolation = cv::INTER_AREA;
    else if (plainlyEnlarged)
        interpolation = cv::INTER_CUBIC;
    if (scale != 1.0)
        cv::resize(source, picture, size, 0, 0, interpolation);
    cv::Matx33d forward(double(size.width) / gray.width(), 0, 0, 0,
        double(size.height) / gray.height(), 0, 0, 0, 1);
    if (view.evenedLight) {
        cv::Mat evened;
        cv::createCLAHE(kClaheClip, cv::Size(kClaheTiles, kClaheTiles))->apply(picture, evened);
        picture = evened;
    }
    if (view.turn != 0) {
        const double degrees = view.turn * kSmallTurn;
        const double radians = degrees * M_PI / 180;
        const double c = std::abs(std::cos(radians));
        const double s = std::abs(std::sin(radians));
        const int width = int(std::ceil(picture.cols * c + picture.rows * s));
        const int height = int(std::ceil(picture.cols * s + picture.rows * c));
        cv::Mat turn = cv::getRotationMatrix2D(
            cv::Point2f(picture.cols / 2.0f, picture.rows / 2.0f), degrees, 1.0);
        turn.at<double>(0, 2) += (width - picture.cols) / 2.0;
        turn.at<double>(1, 2) += (height - picture.rows) / 2.0;
        cv::Mat turned;
        cv::warpAffine(
            picture, turned, turn, cv::Size(width, height), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        picture = turned;
        const cv::Matx23d t(turn);
        forward
            = cv::Matx33d(t(0, 0), t(0, 1), t(0, 2), t(1, 0), t(1, 1), t(1, 2), 0, 0, 1) * forward;
    }
    return Viewed { imageOf(picture),
        cv::Matx23d(forward(0, 0), forward(0, 1), forward(0, 2), forward(1, 0), forward(1, 1),
            forward(1, 2)) };
}

// The place around a reading, in the picture's pixels.
QRect surroundings(const QRectF &box, QSize size)
{
    const QRect pixels = pixelBox(box, size).toAlignedRect();
    const int margin
        = int(kSurroundings * std::max(pixels.width(), pixels.height())) + kQuietPixels;
    return pixels.adjusted(-margin, -margin, margin, margin).intersected(QRect(QPoint(), size));
}

bool holds(const QList<DetectedBarcode> &barcodes, const QString &payload)
{
    return std::any_of(barcodes.begin(), barcodes.end(),
        [&](const DetectedBarcode &barcode) { return barcode.payload == payload; });
}

} // namespace

QList<DetectedBarcode> readView(const QImage &image, const QRect &area, View view,
    const QList<BarcodeSymbology> &symbologies, const BarcodeDetector &detector)
{
    QList<DetectedBarcode> readings;
    const QRect within = area.intersected(image.rect());
    if (image.isNull() || within.isEmpty())
        return readings;
    QImage picture = within == image.rect() ? image : image.copy(within);
    // The decoder takes the plain view as it comes and reduces it itself.
    if (view != kAsItIs && picture.format() != QImage::Format_Grayscale8)
        picture = picture.convertToFormat(QImage::Format_Grayscale8);
    const std::optional<Viewed> viewed = viewOf(picture, view);
    if (!viewed)
        return readings;
    cv::Matx23d back;
    cv::invertAffineTransform(viewed->forward, back);
    const QSizeF seen = viewed->picture.size();
    // A cut along one axis is of a symbol whose bars run near the other.
    const QList<DetectedBarcode> found = view.cut != View::Cut::none && view.across != View::Across::both
        ? detector.detectAlongAxes(viewed->picture, symbologies)
        : detector.detect(viewed->picture, symbologies);
    for (DetectedBarcode barcode : found) {
        if (barcode.payload.isEmpty())
            continue;
        // A linear code's box may be the one scan line that read it: no height, but a place.
        if (!barcode.box.isNull()) {
            const QRectF &b = barcode.box;
            QPolygonF outline;
            for (const QPointF corner :
                std::array { b.topLeft(), b.topRight(), b.bottomLeft(), b.bottomRight() }) {
                const cv::Vec2d p
                    = back * cv::Vec3d(corner.x() * seen.width(), corner.y() * seen.height(), 1);
                outline << QPointF(
                    (within.x() + p[0]) / image.width(), (within.y() + p[1]) / image.height());
            }
            barcode.box = outline.boundingRect().intersected(QRectF(0, 0, 1, 1));
        }
        barcode.resampled = barcode.resampled || view != kAsItIs;
        readings.append(barcode);
    }
    return readings;
}

std::optional<double> modulePixels(const DetectedBarcode &barcode, QSize size)
{
    const bool digits = std::all_of(
        barcode.payload.begin(), barcode.payload.end(), [](QChar c) { return c.isDigit(); });
    int modules = 0;
    if (digits && barcode.payload.size() == 13)
        modules = 95;
    else if (digits && barcode.payload.size() == 8)
        modules = barcode.symbology == BarcodeSymbology::upce ? 51 : 67;
    if (modules == 0 || barcode.box.isNull())
        return std::nullopt;
    const QRectF pixels = pixelBox(barcode.box, size);
    return std::max(pixels.width(), pixels.height()) / modules;
}

QRectF pixelBox(const QRectF &box, QSize size)
{
    return QRectF(box.x() * size.width(), box.y() * size.height(), box.width() * size.width(),
        box.height() * size.height());
}

namespace {

// Whether one of `readings` other than `standing`, and no part of it, lies in `place` of a
// picture of `size`.
bool anotherCodeIn(const QList<DetectedBarcode> &readings, const DetectedBarcode &standing,
    const QRect &place, QSize size)
{
    return std::any_of(readings.begin(), readings.end(), [&](const DetectedBarcode &other) {
        if (other.payload == standing.payload || other.box.isNull()
            || isPartOfLongerCode(other.payload, other.box, standing.payload, standing.box)
            || isPartOfLongerCode(standing.payload, standing.box, other.payload, other.box))
            return false;
        const QPointF centre = other.box.center();
        return place.contains(QPoint(int(centre.x() * size.width()), int(centre.y() * size.height())));
    });
}

// How many of the plain readings of `picture` enlarged smoothly by other factors than the
// views use, each moving the bars' edges to other pixels, give `payload`; read along the axes
// only where the bars run near one (`across`).
int readingsAtOtherScales(const QImage &picture, const QString &payload, View::Across across,
    const QList<BarcodeSymbology> &symbologies, const BarcodeDetector &detector)
{
    QImage source = picture;
    int agree = 0;
    for (const double scale : kOtherScales) {
        cv::Mat scaled;
        cv::resize(matOf(source), scaled, cv::Size(), scale, scale, cv::INTER_LINEAR);
        const QImage view = imageOf(scaled);
        agree += holds(across == View::Across::both ? detector.detect(view, symbologies)
                                                    : detector.detectAlongAxes(view, symbologies),
                     payload)
            ? 1
            : 0;
    }
    return agree;
}

// What stands at `place` once the thresholded views are read: `standing` where one reads it,
// or where the place is not `disputed` and none reads another code, or where most readings at
// other scales give it too; else a code a thresholded view reads that another view read there
// (`votes`); else nothing. The place is first brought to the module size the cut is made for.
std::optional<DetectedBarcode> confirmedByCut(const QImage &image, const QRect &place,
    const DetectedBarcode &standing, const QHash<QString, int> &votes, bool disputed,
    const QList<BarcodeSymbology> &symbologies, const BarcodeDetector &detector)
{
    // A symbol whose bars stand upright or lie flat needs no finer rows along them.
    const QSizeF size = standing.box.size();
    const View::Across across = size.width() > 2 * size.height() ? View::Across::rows
        : size.height() > 2 * size.width()                         ? View::Across::columns
                                                                   : View::Across::both;
    // The symbol and its quiet zone, no more: a thresholded view costs by its pixels. Along a
    // symbol near an axis, the line that read it already spans its bars' slant.
    QRect area = place;
    if (!standing.box.isNull()) {
        const QRectF box = pixelBox(standing.box, image.size());
        const double length = std::max(box.width(), box.height());
        const double wide = kCutMargin * length + kQuietPixels;
        const double narrow = kCutBarMargin * length + kQuietPixels / 2.0;
        const double mx = across == View::Across::columns ? narrow : wide;
        const double my = across == View::Across::rows ? narrow : wide;
        area = box.adjusted(-mx, -my, mx, my).toAlignedRect().intersected(place);
    }
    QImage picture = image.copy(area);
    if (picture.format() != QImage::Format_Grayscale8)
        picture = picture.convertToFormat(QImage::Format_Grayscale8);
    const std::optional<double> module = modulePixels(standing, image.size());
    if (module && *module > kCutModule)
        picture = picture.scaled(picture.size() * (kCutModule / *module), Qt::IgnoreAspectRatio,
            Qt::SmoothTransformation);
    QList<DetectedBarcode> cuts;
    for (const View::Cut cut : { View::Cut::midway, View::Cut::sharpened }) {
        const QList<DetectedBarcode> again = readView(
            picture, picture.rect(), View { .cut = cut, .across = across }, symbologies, detector);
        if (holds(again, standing.payload))
            return standing;
        cuts += again;
    }
    if ((!disputed && cuts.isEmpty())
        || 2 * readingsAtOtherScales(picture, standing.payload, across, symbologies, detector)
            > int(kOtherScales.size()))
        return standing;
    for (DetectedBarcode barcode : std::as_const(cuts)) {
        if (!votes.contains(barcode.payload))
            continue;
        const QRectF &b = barcode.box;
        barcode.box = QRectF((area.x() + b.x() * area.width()) / image.width(),
            (area.y() + b.y() * area.height()) / image.height(),
            b.width() * area.width() / image.width(), b.height() * area.height() / image.height());
        return barcode;
    }
    return std::nullopt;
}

// Whether `barcode` is what its place of `image` prints (see printedAsRead): read on the
// picture's own pixels from 3 pixels a module; below, where those lines share the decoder's
// misreads of bars of about two pixels, on its place cut to black and white, whose bars keep
// their widths.
bool printedThere(const QImage &image, const DetectedBarcode &barcode)
{
    const std::optional<double> module = modulePixels(barcode, image.size());
    if (!module)
        return true;
    if (*module >= kSmallModule)
        return printedAsRead(image, barcode);
    const QRect place = surroundings(barcode.box, image.size());
    QImage picture = image.copy(place);
    if (picture.format() != QImage::Format_Grayscale8)
        picture = picture.convertToFormat(QImage::Format_Grayscale8);
    const QSizeF size = barcode.box.size();
    const View::Across across = size.width() > 2 * size.height() ? View::Across::rows
        : size.height() > 2 * size.width()                       ? View::Across::columns
                                                                 : View::Across::both;
    const std::optional<Viewed> cut
        = viewOf(picture, View { .cut = View::Cut::midway, .across = across });
    if (!cut || picture.isNull())
        return true;
    const QRectF box = pixelBox(barcode.box, image.size()).translated(-place.topLeft());
    QPolygonF corners;
    for (const QPointF &corner : { box.topLeft(), box.bottomRight() }) {
        const cv::Vec2d p = cut->forward * cv::Vec3d(corner.x(), corner.y(), 1.0);
        corners << QPointF(p[0] / cut->picture.width(), p[1] / cut->picture.height());
    }
    DetectedBarcode there = barcode;
    there.box = corners.boundingRect();
    return printedAsRead(cut->picture, there);
}

} // namespace

QList<DetectedBarcode> confirmed(const QImage &image, const QList<DetectedBarcode> &readings,
    View view, const QList<BarcodeSymbology> &symbologies, const BarcodeDetector &detector)
{
    // Turned at its own size, a small picture reads codes the enlarged turns miss.
    static constexpr std::array kSecondViews
        = { kAsItIs, View { .evenedLight = true }, View { .enlarged = true, .evenedLight = true },
              View { .enlarged = true }, View { .turn = 1 }, View { .turn = -1 } };
    QList<DetectedBarcode> kept;
    for (const DetectedBarcode &reading : readings) {
        if (holds(kept, reading.payload))
            continue;
        const QRect place
            = reading.box.isNull() ? image.rect() : surroundings(reading.box, image.size());
        QHash<QString, int> votes { { reading.payload, 1 } };
        std::optional<DetectedBarcode> standing;
        // A short code where another view reads a long one was read off part of it.
        bool partOfLonger = false;
        for (const View other : kSecondViews) {
            // The same view of the same pixels would only repeat the reading.
            if (other == view && (other != kAsItIs || !reading.resampled))
                continue;
            const QList<DetectedBarcode> again
                = readView(image, place, other, symbologies, detector);
            partOfLonger = partOfLonger
                || std::any_of(again.begin(), again.end(), [&](const DetectedBarcode &barcode) {
                       return isPartOfLongerCode(
                           reading.payload, reading.box, barcode.payload, barcode.box);
                   });
            if (!partOfLonger && holds(again, reading.payload)) {
                standing = reading;
                break;
            }
            for (const DetectedBarcode &barcode : withoutPartsOfLongerCodes(again)) {
                if (partOfLonger && barcode.payload == reading.payload)
                    continue;
                if (++votes[barcode.payload] >= 2) {
                    standing = barcode;
                    break;
                }
            }
            if (standing)
                break;
        }
        // Every view above is resampled from the same pixels and cut by the decoder's own row
        // thresholding, which at about two pixels a module misreads them all alike; a place
        // where readings disagree may hold such a misread beside the code. There a thresholded
        // view, which shares neither, must read the code too.
        if (standing) {
            const std::optional<double> module = modulePixels(*standing, image.size());
            // A short code read off part of a long one is no other reading of it.
            const bool disputed = std::any_of(votes.keyBegin(), votes.keyEnd(),
                                      [&](const QString &payload) {
                                          return payload.size() == standing->payload.size()
                                              && payload != standing->payload;
                                      })
                || anotherCodeIn(readings, *standing, place, image.size());
            if (disputed || (module && *module < kSmallModule))
                standing = confirmedByCut(
                    image, place, *standing, votes, disputed, symbologies, detector);
        }
        // The views are resampled from the same pixels and may all share one confusion: the
        // lines across the place must not read another number far more often.
        if (standing && !printedThere(image, *standing))
            standing.reset();
        if (standing && !holds(kept, standing->payload))
            kept.append(*standing);
    }
    return withoutPartsOfLongerCodes(kept);
}

QList<DetectedBarcode> read(const QImage &image, const QList<BarcodeSymbology> &symbologies,
    const BarcodeDetector &detector, Search search, QRect area)
{
    const QRect within = area.isEmpty() ? image.rect() : area.intersected(image.rect());
    QList<DetectedBarcode> kept = confirmed(image,
        readView(image, within, kAsItIs, symbologies, detector), kAsItIs, symbologies, detector);
    if (search == Search::plain)
        return kept;
    // Uneven light loses more codes than size or tilt does.
    static constexpr std::array kFallbacks = { View { .evenedLight = true },
        View { .enlarged = true, .evenedLight = true }, View { .enlarged = true },
        View { .enlarged = true, .turn = 1 }, View { .enlarged = true, .turn = -1 } };
    for (const View view : kFallbacks) {
        if (!kept.isEmpty())
            break;
        kept = confirmed(image, readView(image, within, view, symbologies, detector), view,
            symbologies, detector);
    }
    return kept;
}

} // namespace vorla::StillBarcodes

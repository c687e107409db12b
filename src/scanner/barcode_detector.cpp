#include "scanner/barcode_detector.h"

#include <ZXing/ReadBarcode.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <QPolygon>
#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vorla {

namespace {

ZXing::BarcodeFormats formatsFor(const QList<BarcodeSymbology> &symbologies)
{
    ZXing::BarcodeFormats formats;
    for (BarcodeSymbology symbology : symbologies) {
        switch (symbology) {
        case BarcodeSymbology::ean13:
            // A UPC-A symbol is an EAN-13 with a leading zero.
            formats |= ZXing::BarcodeFormat::EAN13;
            formats |= ZXing::BarcodeFormat::UPCA;
            break;
        case BarcodeSymbology::ean8:
            formats |= ZXing::BarcodeFormat::EAN8;
            break;
        case BarcodeSymbology::upce:
            formats |= ZXing::BarcodeFormat::UPCE;
            break;
        case BarcodeSymbology::code128:
            formats |= ZXing::BarcodeFormat::Code128;
            break;
        case BarcodeSymbology::code39:
            formats |= ZXing::BarcodeFormat::Code39;
            break;
        case BarcodeSymbology::interleaved2of5:
        case BarcodeSymbology::itf14:
            formats |= ZXing::BarcodeFormat::ITF;
            break;
        }
    }
    return formats;
}

std::optional<BarcodeSymbology> symbologyOf(ZXing::BarcodeFormat format)
{
    switch (format) {
    case ZXing::BarcodeFormat::EAN13:
    case ZXing::BarcodeFormat::UPCA:
        return BarcodeSymbology::ean13;
    case ZXing::BarcodeFormat::EAN8:
        return BarcodeSymbology::ean8;
    case ZXing::BarcodeFormat::UPCE:
        return BarcodeSymbology::upce;
    case ZXing::BarcodeFormat::Code128:
        return BarcodeSymbology::code128;
    case ZXing::BarcodeFormat::Code39:
        return BarcodeSymbology::code39;
    case ZXing::BarcodeFormat::ITF:
        return BarcodeSymbology::interleaved2of5;
    default:
        return std::nullopt;
    }
}

QImage grayscaleWithin(const QImage &image, int maxSide)
{
    QImage gray = image;
    if (maxSide > 0 && std::max(gray.width(), gray.height()) > maxSide)
        gray = gray.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (gray.format() != QImage::Format_Grayscale8)
        gray = gray.convertToFormat(QImage::Format_Grayscale8);
    return gray;
}

// Turns the picture on a canvas large enough to keep every pixel; `forward` maps a point of
// the picture onto the turned one.
QImage turned(const QImage &gray, int degrees, cv::Matx23d &forward)
{
    if (degrees == 90) {
        forward = cv::Matx23d(0, -1, gray.height() - 1, 1, 0, 0);
        const cv::Mat source(gray.height(), gray.width(), CV_8UC1,
            const_cast<uchar *>(gray.constBits()), static_cast<size_t>(gray.bytesPerLine()));
        QImage result(gray.height(), gray.width(), QImage::Format_Grayscale8);
        cv::Mat target(result.height(), result.width(), CV_8UC1, result.bits(),
            static_cast<size_t>(result.bytesPerLine()));
        cv::rotate(source, target, cv::ROTATE_90_CLOCKWISE);
        return result;
    }
    const cv::Mat source(gray.height(), gray.width(), CV_8UC1,
        const_cast<uchar *>(gray.constBits()), static_cast<size_t>(gray.bytesPerLine()));
    const double side = (gray.width() + gray.height()) / std::sqrt(2.0);
    const int size = static_cast<int>(std::ceil(side));
    cv::Mat transform = cv::getRotationMatrix2D(
        cv::Point2f(gray.width() / 2.0f, gray.height() / 2.0f), degrees, 1.0);
    transform.at<double>(0, 2) += size / 2.0 - gray.width() / 2.0;
    transform.at<double>(1, 2) += size / 2.0 - gray.height() / 2.0;
    forward = cv::Matx23d(transform);
    QImage result(size, size, QImage::Format_Grayscale8);
    cv::Mat target(size, size, CV_8UC1, result.bits(), static_cast<size_t>(result.bytesPerLine()));
    cv::warpAffine(
        source, target, transform, target.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    return result;
}

QImage smoothed(const QImage &gray)
{
    QImage result(gray.size(), QImage::Format_Grayscale8);
    const cv::Mat source(gray.height(), gray.width(), CV_8UC1,
        const_cast<uchar *>(gray.constBits()), static_cast<size_t>(gray.bytesPerLine()));
    cv::Mat target(result.height(), result.width(), CV_8UC1, result.bits(),
        static_cast<size_t>(result.bytesPerLine()));
    cv::GaussianBlur(source, target, cv::Size(0, 0), 1.0);
    return result;
}

bool blackAndWhite(const QImage &gray)
{
    for (int y = 0; y < gray.height(); ++y) {
        const uchar *row = gray.constScanLine(y);
        if (std::any_of(row, row + gray.width(), [](uchar v) { return v != 0 && v != 255; }))
            return false;
    }
    return true;
}

// A picture handed to the decoder: its pixels, and the part of them that shows the picture it
// was made from (a turned picture's corners are filled in, not seen).
struct Readable
{
    QImage pixels;
    QSize source;
    // From the pixels back onto the picture they were made from.
    cv::Matx23d back = cv::Matx23d(1, 0, 0, 0, 1, 0);

    bool shows(double x, double y) const
    {
        const cv::Vec2d p = back * cv::Vec3d(x, y, 1.0);
        return x >= 0 && y >= 0 && x <= pixels.width() - 1 && y <= pixels.height() - 1 && p[0] >= 0
            && p[1] >= 0 && p[0] <= source.width() - 1 && p[1] <= source.height() - 1;
    }

    // Bilinear, so that a bar of one or two pixels is seen wherever the line crosses it.
    double at(double x, double y) const
    {
        const int x0 = std::clamp(int(std::floor(x)), 0, pixels.width() - 1);
        const int y0 = std::clamp(int(std::floor(y)), 0, pixels.height() - 1);
        const int x1 = std::min(x0 + 1, pixels.width() - 1);
        const int y1 = std::min(y0 + 1, pixels.height() - 1);
        const double fx = std::clamp(x - x0, 0.0, 1.0);
        const double fy = std::clamp(y - y0, 0.0, 1.0);
        const uchar *top = pixels.constScanLine(y0);
        const uchar *bottom = pixels.constScanLine(y1);
        return (top[x0] * (1 - fx) + top[x1] * fx) * (1 - fy)
            + (bottom[x0] * (1 - fx) + bottom[x1] * fx) * fy;
    }
};

// Modules from the first bar to the last of the short symbols.
constexpr int kUpcEModules = 51;
constexpr int kEan8Modules = 67;
// The light beside a short symbol that shows it is no part of a longer one, in modules from
// its end: a longer symbol's next bar lies within six modules of where a short code read off it
// ends. The first module is left to the blur of the symbol's own last bar.
constexpr double kQuietFrom = 1.0;
constexpr double kQuietTo = 5.5;
// A quiet zone holds a bar where it darkens by this share of the symbol's own contrast; one
// darker than halfway to the symbol's bars is no quiet zone at all.
constexpr double kBarDepth = 0.3;
// How far either side of the line that read a short code its bars' direction is measured, as
// a share of its length.
constexpr double kAxisReach = 0.3;
// How far a linear symbol's bars reach from the scan lines through it, as a share of its length.
constexpr double kBarReach = 0.35;

// Whether the short symbol `result` found in `picture` stands alone: beyond both its ends, along
// its axis, light without bars. The left half of many EAN-13 symbols reads as a valid UPC-E;
// a scan line slanting across the bars can leave a longer symbol through the top or bottom of
// its bars, and a resampled picture can blur the bars after a short code into what the decoder
// takes for a quiet zone. Along the symbol's own axis the rest of it still shows.
bool standsAlone(const Readable &picture, const ZXing::Result &result)
{
    const int modules = result.format() == ZXing::BarcodeFormat::UPCE ? kUpcEModules
        : result.format() == ZXing::BarcodeFormat::EAN8               ? kEan8Modules
                                                                      : 0;
    if (modules == 0)
        return true;
    // The scan line that read it, from its first bar to its last.
    const ZXing::Position &position = result.position();
    const QPointF a = QPointF(position.topLeft().x + position.bottomLeft().x,
                          position.topLeft().y + position.bottomLeft().y)
        / 2;
    const QPointF b = QPointF(position.topRight().x + position.bottomRight().x,
                          position.topRight().y + position.bottomRight().y)
        / 2;
    const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
    if (length < modules)
        return false;
    const QPointF row = (b - a) / length;
    // The axis runs across the bars, along the brightness gradient that rules the pixels around
    // the line: the line may run along the ends of the bars, whose edge crosses them.
    double xx = 0;
    double xy = 0;
    double yy = 0;
    const QPointF across(-row.y(), row.x());
    const double step = std::max(1.0, length / 80);
    for (double along = 0; along <= length; along += step) {
        for (double off = -kAxisReach * length; off <= kAxisReach * length; off += step) {
            const QPointF p = a + row * along + across * off;
            if (!picture.shows(p.x(), p.y()))
                continue;
            const double gx = picture.at(p.x() + 1, p.y()) - picture.at(p.x() - 1, p.y());
            const double gy = picture.at(p.x(), p.y() + 1) - picture.at(p.x(), p.y() - 1);
            xx += gx * gx;
            xy += gx * gy;
            yy += gy * gy;
        }
    }
    const double angle = std::atan2(2 * xy, xx - yy) / 2;
    QPointF axis(std::cos(angle), std::sin(angle));
    if (QPointF::dotProduct(axis, row) < 0)
        axis = -axis;
    const double module = length * QPointF::dotProduct(axis, row) / modules;
    if (module < 0.5)
        return false;
    const QPointF bars(-axis.y(), axis.x());
    // Each sample the mean of three along the bars, against noise.
    auto sample = [&](QPointF p) -> std::optional<double> {
        if (!picture.shows(p.x(), p.y()))
            return std::nullopt;
        return (picture.at(p.x() - bars.x(), p.y() - bars.y()) + picture.at(p.x(), p.y())
                   + picture.at(p.x() + bars.x(), p.y() + bars.y()))
            / 3;
    };
    std::vector<double> symbol;
    for (double along = 0; along <= length; along += module / 2) {
        if (const std::optional<double> value = sample(a + row * along))
            symbol.push_back(*value);
    }
    if (symbol.size() < 8)
        return false;
    std::sort(symbol.begin(), symbol.end());
    const double dark = symbol[symbol.size() / 10];
    const double light = symbol[symbol.size() * 9 / 10];
    const double contrast = light - dark;
    if (contrast <= 0)
        return false;
    for (const auto &[end, outward] : { std::pair { a, -axis }, std::pair { b, axis } }) {
        std::optional<double> lightest;
        double darkest = 255;
        for (double step = kQuietFrom; step <= kQuietTo; step += 0.5) {
            // Nothing is seen beyond the picture's edge, nor anything against the code.
            const std::optional<double> value = sample(end + outward * (step * module));
            if (!value)
                break;
            lightest = std::max(lightest.value_or(0), *value);
            darkest = std::min(darkest, *value);
        }
        if (lightest
            && (*lightest - darkest > kBarDepth * contrast || *lightest < dark + contrast / 2))
            return false;
    }
    return true;
}

// Scan lines a reading is weighed against, across the reach of its bars.
constexpr int kVotingLines = 33;
// A number whose check digit fails is what is printed where it is read on more than this many
// times the lines of the number standing: a soft true code fails alike on many lines too.
constexpr int kPrintedMargin = 3;
// A number read on a line differs from the one standing in at most one of every this many of its
// digits when both are readings of one symbol: a misread digit or two, and the digits a UPC-E's
// or an EAN-13's parities give read off other parities.
constexpr size_t kNearShare = 2;
// The phases, in parts of a pixel, the picture's own lines are read at.
constexpr std::array kVotingPhases = { 0.0, 1.0 / 3, 0.5, 2.0 / 3 };

// The retail symbologies share their guards: a line of one symbol can give any of them.
std::optional<int> retailKind(ZXing::BarcodeFormat format)
{
    switch (format) {
    case ZXing::BarcodeFormat::EAN13:
    case ZXing::BarcodeFormat::UPCA:
        return 13;
    case ZXing::BarcodeFormat::EAN8:
        return 8;
    case ZXing::BarcodeFormat::UPCE:
        return 6;
    default:
        return std::nullopt;
    }
}

std::string retailText(const ZXing::Result &result)
{
    return result.format() == ZXing::BarcodeFormat::UPCA ? '0' + result.text() : result.text();
}

// What the rows of `lines`, each a whole scan line of a picture, read of retail symbols of
// `kind` that reach between columns `from` and `to`: how many lines give each number, a number
// whose check digit fails marked by a '!'. Each line is decoded on its own, whole (the decoder
// sets its level by the whole line), its check digit failing or not.
std::map<std::string, int> linesRead(
    const QImage &lines, int from, int to, int kind, ZXing::DecodeHints hints)
{
    std::map<std::string, int> read;
    hints.setReturnErrors(true);
    hints.setMinLineCount(1);
    hints.setTryHarder(true);
    hints.setTryRotate(false);
    hints.setTryDownscale(false);
    hints.setMaxNumberOfSymbols(0);
    for (int y = 0; y < lines.height(); ++y) {
        const ZXing::ImageView line(
            lines.constScanLine(y), lines.width(), 1, ZXing::ImageFormat::Lum);
        for (const ZXing::Result &result : ZXing::ReadBarcodes(line, hints)) {
            const int left
                = std::min(result.position().topLeft().x, result.position().topRight().x);
            const int right
                = std::max(result.position().topLeft().x, result.position().topRight().x);
            if (result.format() != ZXing::BarcodeFormat::None && retailKind(result.format()) == kind
                && right >= from && left <= to)
                ++read[retailText(result) + (result.error() ? "!" : "")];
        }
    }
    return read;
}

// The rows of `gray` at `rows` (those inside it), one below the other.
QImage stacked(const QImage &gray, const std::vector<int> &rows)
{
    std::vector<int> inside;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(inside),
        [&](int y) { return y >= 0 && y < gray.height(); });
    QImage lines(gray.width(), int(inside.size()), QImage::Format_Grayscale8);
    for (size_t i = 0; i < inside.size(); ++i)
        std::copy_n(gray.constScanLine(inside[i]), gray.width(), lines.scanLine(int(i)));
    return lines;
}

// Whether `text` stands among what lines read (see linesRead): most lines that give a number
// whose check digit fits give it, and no number whose check digit fails is read on far more
// lines than it. The first is a place whose readings disagree; the second a symbol printed with
// a wrong check digit, which most lines read as printed, while a misread of a true code fails on
// fewer lines. Lines that read nothing tell nothing.
bool standsAmong(const std::map<std::string, int> &read, const std::string &text)
{
    const auto found = read.find(text);
    const int lines = found == read.end() ? 0 : found->second;
    // Lines of one symbol differ from each other in a few digits; a number further off was
    // parsed from other bars (a line through the printed digits, along a curve).
    auto near = [&text](const std::string &number) {
        const std::string digits = number.substr(0, number.find('!'));
        if (digits.size() != text.size())
            return false;
        size_t differing = 0;
        for (size_t i = 0; i < digits.size(); ++i)
            differing += digits[i] != text[i];
        return differing * kNearShare <= digits.size();
    };
    int fitting = lines;
    for (const auto &[number, count] : read) {
        if (number == text || !near(number))
            continue;
        const bool fails = number.ends_with('!');
        if (fails && count > kPrintedMargin * lines)
            return false;
        if (!fails)
            fitting += count;
    }
    return fitting == lines || 2 * lines > fitting;
}

// The rows a symbol `length` pixels long whose scan line runs through `centre` is weighed on.
std::vector<int> votingRows(double centre, double length)
{
    std::vector<int> rows;
    for (int i = 0; i < kVotingLines; ++i)
        rows.push_back(
            int(std::lround(centre + kBarReach * length * (2.0 * i / (kVotingLines - 1) - 1))));
    return rows;
}

// Reads up to `limit` codes one at a time, painting each one found over before looking again.
// Asking ZXing for several codes at once makes it compare codes read on many lines with each
// other, which trips an assertion in Debian's build and aborts the process.
ZXing::Results read(const Readable &picture, const ZXing::DecodeHints &hints, int limit)
{
    ZXing::Results results;
    QImage gray = picture.pixels;
    for (int i = 0; i < limit; ++i) {
        const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(),
            ZXing::ImageFormat::Lum, gray.bytesPerLine());
        ZXing::Result result = ZXing::ReadBarcode(view, hints);
        if (!result.isValid())
            break;
        const bool repeated
            = std::any_of(results.begin(), results.end(), [&](const ZXing::Result &r) {
                  return r.format() == result.format() && r.text() == result.text();
              });
        if (repeated)
            break;
        // A short code read off part of a longer symbol is painted over like a code read.
        if (standsAlone(picture, result))
            results.push_back(result);
        if (i + 1 == limit)
            break;
        const ZXing::Position &position = result.position();
        QPolygon outline;
        for (const ZXing::PointI &point : position)
            outline << QPoint(point.x, point.y);
        QRect area = outline.boundingRect();
        // A linear code's position is the band of scan lines that read it; cover the bars
        // above and below it too.
        const int margin = std::max(area.width(), area.height()) / 2 + 8;
        area.adjust(-margin / 4, -margin, margin / 4, margin);
        area = area.intersected(gray.rect());
        for (int y = area.top(); y <= area.bottom(); ++y)
            std::fill_n(gray.scanLine(y) + area.left(), area.width(), uchar(255));
    }
    return results;
}

} // namespace

bool isPartOfLongerCode(const QString &shortPayload, const QRectF &shortBox,
    const QString &longPayload, const QRectF &longBox)
{
    auto digits = [](const QString &payload, qsizetype count) {
        return payload.size() == count
            && std::all_of(payload.begin(), payload.end(), [](QChar c) { return c.isDigit(); });
    };
    if (!digits(shortPayload, 8) || !digits(longPayload, 13) || shortBox.isNull()
        || longBox.isNull())
        return false;
    // A linear code's box may be only the scan lines that read it; its bars reach about a third
    // of its length above and below them.
    const double margin = kBarReach * std::max(longBox.width(), longBox.height());
    return longBox.adjusted(-margin, -margin, margin, margin).contains(shortBox.center());
}

QList<DetectedBarcode> withoutPartsOfLongerCodes(const QList<DetectedBarcode> &barcodes)
{
    QList<DetectedBarcode> kept;
    for (const DetectedBarcode &barcode : barcodes) {
        const bool part = std::any_of(
            barcodes.begin(), barcodes.end(), [&](const DetectedBarcode &longer) {
                return isPartOfLongerCode(barcode.payload, barcode.box, longer.payload, longer.box);
            });
        if (!part)
            kept.append(barcode);
    }
    return kept;
}

ZXingBarcodeDetector::ZXingBarcodeDetector()
    : ZXingBarcodeDetector(Options {})
{ }

ZXingBarcodeDetector::ZXingBarcodeDetector(Options options)
    : m_options(options)
{ }

QString ZXingBarcodeDetector::normalizedPayload(bool isUpcA, const QString &text)
{
    if (isUpcA && text.size() == 12)
        return u'0' + text;
    return text;
}

QList<DetectedBarcode> ZXingBarcodeDetector::detect(
    const QImage &image, const QList<BarcodeSymbology> &symbologies) const
{
    return detect(image, symbologies, false);
}

QList<DetectedBarcode> ZXingBarcodeDetector::detectAlongAxes(
    const QImage &image, const QList<BarcodeSymbology> &symbologies) const
{
    return detect(image, symbologies, true);
}

QList<DetectedBarcode> ZXingBarcodeDetector::detect(
    const QImage &image, const QList<BarcodeSymbology> &symbologies, bool alongAxesOnly) const
{
    QList<DetectedBarcode> found;
    if (image.isNull() || symbologies.isEmpty())
        return found;

    ZXing::DecodeHints hints;
    hints.setFormats(formatsFor(symbologies));
    hints.setTryHarder(m_options.tryHarder);
    // Turned images are decoded one by one: merging the results of ZXing's own quarter turns
    // compares codes read on many lines, which trips an assertion in Debian's build.
    hints.setTryRotate(false);
    // Debian's build keeps assertions on, and its downscaling pass can abort the process.
    hints.setTryDownscale(false);
    hints.setMaxNumberOfSymbols(1);
    const int limit = m_options.maxCodes;

    const QImage gray = grayscaleWithin(image, m_options.maxSide);
    // The symbol's outline, mapped back from the turned picture it was read in.
    auto boxOf = [&gray](const ZXing::Position &position, const cv::Matx23d &forward) {
        cv::Matx23d back;
        cv::invertAffineTransform(forward, back);
        QPolygonF outline;
        for (const ZXing::PointI &point : position) {
            const cv::Vec2d p = back * cv::Vec3d(point.x, point.y, 1.0);
            outline << QPointF(p[0] / gray.width(), p[1] / gray.height());
        }
        return outline.boundingRect().intersected(QRectF(0, 0, 1, 1));
    };
    const bool reduced = gray.size() != image.size();
    auto collect = [&found, &boxOf, reduced](
                       const ZXing::Results &results, const cv::Matx23d &forward, bool turned) {
        for (const ZXing::Result &result : results) {
            if (!result.isValid())
                continue;
            const QString text = ZXingBarcodeDetector::normalizedPayload(
                result.format() == ZXing::BarcodeFormat::UPCA,
                QString::fromStdString(result.text()));
            if (text.isEmpty())
                continue;
            found.append({ text, 1.0, symbologyOf(result.format()),
                boxOf(result.position(), forward), reduced || turned });
        }
    };
    // Scan lines run across rows, so upright and quarter-turned codes are read first; the 45
    // and 135 degree turns catch the tilts in between.
    auto scan = [&](const QImage &picture) {
        auto readTurned = [&](int degrees) {
            cv::Matx23d forward;
            Readable turnedPicture { turned(picture, degrees, forward), picture.size() };
            cv::invertAffineTransform(forward, turnedPicture.back);
            collect(read(turnedPicture, hints, limit), forward, degrees % 90 != 0);
        };
        collect(
            read({ picture, picture.size() }, hints, limit), cv::Matx23d(1, 0, 0, 0, 1, 0), false);
        readTurned(90);
        if (found.isEmpty() && m_options.findTilted && !alongAxesOnly) {
            readTurned(45);
            readTurned(135);
        }
    };
    scan(gray);
    // Sensor noise on a soft photo breaks the bars' edges; smoothing restores them. A picture
    // already cut to black and white has neither.
    if (found.isEmpty() && m_options.tryHarder && !alongAxesOnly && !blackAndWhite(gray))
        scan(smoothed(gray));

    QList<DetectedBarcode> unique;
    for (const DetectedBarcode &barcode : withoutPartsOfLongerCodes(found)) {
        // The first reading of a code, and its box, stand for all.
        const bool seen
            = std::any_of(unique.begin(), unique.end(), [&](const DetectedBarcode &kept) {
                  return kept.payload == barcode.payload && kept.symbology == barcode.symbology;
              });
        if (!seen)
            unique.append(barcode);
    }
    return unique;
}

bool printedAsRead(const QImage &image, const DetectedBarcode &barcode)
{
    std::optional<int> kind;
    if (barcode.symbology == BarcodeSymbology::ean13)
        kind = 13;
    else if (barcode.symbology == BarcodeSymbology::ean8)
        kind = 8;
    else if (barcode.symbology == BarcodeSymbology::upce)
        kind = 6;
    if (!kind || barcode.box.isNull() || image.isNull())
        return true;
    // Its box runs along the scan lines that read it: along rows or columns, or neither when
    // it was read on a turned picture.
    const QRectF box(barcode.box.x() * image.width(), barcode.box.y() * image.height(),
        barcode.box.width() * image.width(), barcode.box.height() * image.height());
    const bool alongRows = box.width() > 2 * box.height();
    if (!alongRows && box.height() <= 2 * box.width())
        return true;
    QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    double centre = box.center().y();
    double from = box.left();
    double to = box.right();
    if (!alongRows) {
        // A quarter turn clockwise takes the band of columns across the symbol to rows.
        const double reach = kBarReach * box.height() + 1;
        const QRect band = QRectF(box.center().x() - reach, 0, 2 * reach, image.height())
                               .toAlignedRect()
                               .intersected(image.rect());
        gray = gray.copy(band).transformed(QTransform().rotate(90));
        centre = box.center().x() - band.x();
        from = image.height() - 1 - box.bottom();
        to = image.height() - 1 - box.top();
    }
    const QImage lines = stacked(gray, votingRows(centre, to - from));
    if (lines.height() == 0)
        return true;
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::EAN13 | ZXing::BarcodeFormat::UPCA
        | ZXing::BarcodeFormat::EAN8 | ZXing::BarcodeFormat::UPCE);
    // At the pixels' own phase the decoder can misread a true code on most lines, each the same
    // way; shifted by a part of a pixel its bar edges fall elsewhere.
    std::map<std::string, int> read;
    const cv::Mat source(lines.height(), lines.width(), CV_8UC1,
        const_cast<uchar *>(lines.constBits()), static_cast<size_t>(lines.bytesPerLine()));
    for (const double phase : kVotingPhases) {
        QImage shifted(lines.size(), QImage::Format_Grayscale8);
        cv::Mat target(shifted.height(), shifted.width(), CV_8UC1, shifted.bits(),
            static_cast<size_t>(shifted.bytesPerLine()));
        cv::warpAffine(source, target, cv::Matx23d(1, 0, phase, 0, 1, 0), target.size(),
            cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        for (const auto &[number, count] :
            linesRead(shifted, int(from), int(std::ceil(to)), *kind, hints))
            read[number] += count;
    }
    return standsAmong(read, barcode.payload.toStdString());
}

} // namespace vorla

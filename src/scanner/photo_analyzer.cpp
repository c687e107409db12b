#include "scanner/photo_analyzer.h"

#include "core/error.h"
#include "core/text_util.h"
#include "scanner/image_file.h"
#include "scanner/photo_barcodes.h"
#include "scanner/photo_geometry.h"
#include "scanner/photo_reading.h"

#include <QCoreApplication>
#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <mutex>

namespace vorla::PhotoAnalyzer {

namespace {

// The text engine's layout analysis grows with the pixel count: a picture is read with at most
// as many pixels as a 4:3 photo 2048 pixels wide has. A narrow band of a large photo, a spine
// cut out of it, is read at full resolution, so small print on it is found.
constexpr float kWideTextHeight = 0.01f;
// The neighbourhood a pixel is compared with, as a share of the picture's longer side: wider
// than the strokes of large lettering, narrower than a spine is long.
constexpr double kNeighbourhood = 0.08;
constexpr double kInkContrast = 2.5;
// The share of pixels at each end of the grey levels a band's contrast stretch leaves out, and
// the spread below which a band is one colour and is not stretched.
constexpr double kContrastOutliers = 0.02;
constexpr int kMinimumContrast = 16;
// Letters and digits of the longest line of an evidence worth searching for.
constexpr int kShortestLine = 3;

void throwIfStopped(const std::stop_token &stop)
{
    if (stop.stop_requested())
        throw CancelledError();
}

// The engines' text reader bound to the analysis's stop, so that a reading under way is given
// up as soon as a stop is requested, not only the readings after it.
class StoppableReader final : public TextReader
{
public:
    StoppableReader(std::shared_ptr<const TextReader> reader, std::stop_token stop)
        : m_reader(std::move(reader))
        , m_stop(std::move(stop))
    { }

    QList<TextObservation> read(const QImage &image, double minimumTextHeight) const override
    {
        return m_reader->read(image, minimumTextHeight, m_stop);
    }
    QList<TextObservation> read(
        const QImage &image, double minimumTextHeight, Segmentation segmentation) const override
    {
        return m_reader->read(image, minimumTextHeight, segmentation, m_stop);
    }
    int parallelism() const override { return m_reader->parallelism(); }

private:
    std::shared_ptr<const TextReader> m_reader;
    std::stop_token m_stop;
};

QList<PhotoEvidence> analyzeWith(
    const QImage &image, PhotoLayout layout, const Engines &engines, const std::stop_token &stop);

Engines stoppable(Engines engines, const std::stop_token &stop)
{
    if (engines.text && stop.stop_possible())
        engines.text = std::make_shared<StoppableReader>(engines.text, stop);
    return engines;
}

} // namespace

QThreadPool &readingPool()
{
    static QThreadPool pool;
    static std::once_flag configured;
    std::call_once(configured, [] {
        pool.setMaxThreadCount(4);
        qAddPostRoutine([] { readingPool().waitForDone(); });
    });
    return pool;
}

void inParallel(const std::function<void()> &first, const std::function<void()> &second)
{
    QFuture<void> running = QtConcurrent::run(&readingPool(), first);
    std::exception_ptr error;
    try {
        second();
    } catch (...) {
        // `first` still works on the caller's data: let it end before the error leaves.
        error = std::current_exception();
    }
    // Runs `first` here when no pool thread has taken it yet.
    running.waitForFinished();
    if (error)
        std::rethrow_exception(error);
}

Engines defaultEngines()
{
    static const std::shared_ptr<const BarcodeDetector> barcodes
        = std::make_shared<ZXingBarcodeDetector>();
    static const std::shared_ptr<const RectangleDetector> rectangles
        = std::make_shared<OpenCVRectangleDetector>();
    return Engines { tesseractTextReader(), barcodes, rectangles };
}

QList<PhotoEvidence> analyze(const QString &path, PhotoLayout layout, std::stop_token stop)
{
    return analyze(path, layout, defaultEngines(), stop);
}

QList<PhotoEvidence> analyze(
    const QString &path, PhotoLayout layout, const Engines &engines, std::stop_token stop)
{
    const QImage image = loadUpright(path, stop);
    throwIfStopped(stop);
    return analyze(image, layout, engines, stop);
}

QList<PhotoEvidence> analyze(
    const QImage &image, PhotoLayout layout, const Engines &given, std::stop_token stop)
{
    // A stopped reading gives no lines: what is read after a stop is never a result.
    const Engines engines = stoppable(given, stop);
    QList<PhotoEvidence> result = analyzeWith(image, layout, engines, stop);
    throwIfStopped(stop);
    return result;
}

namespace {

QList<PhotoEvidence> analyzeWith(
    const QImage &image, PhotoLayout layout, const Engines &engines, const std::stop_token &stop)
{
    QList<DetectedCode> codes;
    QList<PhotoEvidence> found;
    int wide = 0;
    // The barcodes are read beside the text, on their own thread.
    inParallel([&] { codes = detectBarcodes(image, engines); },
        [&] {
            if (layout != PhotoLayout::automatic)
                return;
            inParallel(
                [&] {
                    for (const TextBox &box : recognize(image, kWideTextHeight, engines)) {
                        if (box.box.height() < box.box.width())
                            ++wide;
                    }
                },
                [&] { found = spines(image, {}, engines, SmallPrintSearch::besideSpines, stop); });
        });
    throwIfStopped(stop);
    // A large photo that reads as nothing reduced, neither spines nor lines across, may be a
    // shelf of print too small for the reduced reading.
    if (layout == PhotoLayout::automatic && found.isEmpty() && wide == 0
        && readsReduced(image.size()))
        found = spines(image, {}, engines, stop);

    switch (layout) {
    case PhotoLayout::spines:
        found = spines(image, codes, engines, stop);
        break;
    case PhotoLayout::covers:
        found = covers(image, codes, engines, stop);
        break;
    case PhotoLayout::automatic:
        // Spines when two or more strips of vertical text were found and horizontal lines are
        // no more than twice as many; horizontal text in abundance means covers.
        if (found.size() < 2 || wide > 2 * found.size()) {
            found = covers(image, codes, engines, stop);
            break;
        }
        for (const DetectedCode &code : std::as_const(codes))
            found.append(barcodeEvidence(code.payload));
        break;
    }
    // Small codes the reduced photo lost are found where the records lie.
    addBarcodesOfRegions(image, found, codes, engines, stop);
    return found;
}

} // namespace

QImage loadUpright(const QString &path, std::stop_token stop)
{
    return loadUprightImage(path, kMaxPhotoSide, std::move(stop));
}

QList<DetectedCode> detectBarcodes(const QImage &image, const Engines &engines)
{
    return barcodesIn(image, engines, StillBarcodes::Search::withFallbacks);
}

QList<TextBox> recognize(const QImage &image, float minimumTextHeight, const Engines &engines)
{
    return recognize(image, minimumTextHeight, engines, Print::asItIs);
}

QList<TextBox> recognize(const QImage &image, float minimumTextHeight, const Engines &engines,
    Print print, Segmentation segmentation)
{
    QList<TextBox> boxes;
    if (image.isNull() || !engines.text)
        return boxes;
    QImage reading = image;
    if (readsReduced(reading.size())) {
        const double scale = readingScale(reading.size());
        reading = reading.scaled(std::max(1, int(reading.width() * scale)),
            std::max(1, int(reading.height() * scale)), Qt::IgnoreAspectRatio,
            Qt::SmoothTransformation);
    }
    if (print == Print::inkOnWhite)
        reading = inkOnWhite(reading);
    for (const TextObservation &observation :
        engines.text->read(reading, minimumTextHeight, segmentation)) {
        const QString text = TextUtil::trimmedWhitespaceAndNewlines(observation.text);
        const auto readable
            = std::count_if(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
        if (readable < 2)
            continue;
        boxes.append({ text, float(observation.confidence),
            PhotoGeometry::fromTopLeftUnit(observation.box) });
    }
    return boxes;
}

// Print as dark strokes on white whatever its colours: each pixel's distance from its
// neighbourhood's mean.
QImage inkOnWhite(const QImage &image)
{
    QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    const cv::Mat source(gray.height(), gray.width(), CV_8UC1, gray.bits(),
        static_cast<size_t>(gray.bytesPerLine()));
    const int side = std::max(3, int(std::max(gray.width(), gray.height()) * kNeighbourhood)) | 1;
    cv::Mat background;
    cv::blur(source, background, cv::Size(side, side));
    cv::Mat distance;
    cv::absdiff(source, background, distance);
    QImage ink(gray.size(), QImage::Format_Grayscale8);
    cv::Mat target(
        ink.height(), ink.width(), CV_8UC1, ink.bits(), static_cast<size_t>(ink.bytesPerLine()));
    distance.convertTo(target, CV_8UC1, -kInkContrast, 255);
    return ink;
}

int readableCharacters(const QString &text)
{
    return int(std::count_if(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); }));
}

bool isEvidence(const QList<TextBox> &boxes)
{
    if (boxes.isEmpty())
        return false;
    const bool allShort = std::all_of(boxes.begin(), boxes.end(),
        [](const TextBox &box) { return readableCharacters(box.text) < kShortestLine; });
    double sum = 0;
    for (const TextBox &box : boxes)
        sum += box.confidence;
    return !allShort && sum / double(boxes.size()) >= kMinimumBoxConfidence;
}

QImage contrastNormalized(const QImage &image)
{
    const QImage colour = image.convertToFormat(QImage::Format_RGB32);
    std::array<qint64, 256> histogram {};
    for (int y = 0; y < colour.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(colour.constScanLine(y));
        for (int x = 0; x < colour.width(); ++x)
            ++histogram[size_t(qGray(row[x]))];
    }
    const qint64 total = qint64(colour.width()) * colour.height();
    auto percentile = [&](double share) {
        qint64 seen = 0;
        for (int level = 0; level < 256; ++level) {
            seen += histogram[size_t(level)];
            if (seen > share * total)
                return level;
        }
        return 255;
    };
    const int low = percentile(kContrastOutliers);
    const int high = percentile(1 - kContrastOutliers);
    if (high - low < kMinimumContrast || (low == 0 && high == 255))
        return image;
    std::array<uchar, 256> stretched {};
    for (int level = 0; level < 256; ++level)
        stretched[size_t(level)]
            = uchar(std::clamp((level - low) * 255 / (high - low), 0, 255));
    QImage result(colour.size(), QImage::Format_RGB32);
    for (int y = 0; y < colour.height(); ++y) {
        const auto *from = reinterpret_cast<const QRgb *>(colour.constScanLine(y));
        auto *to = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < colour.width(); ++x)
            to[x] = qRgb(stretched[size_t(qRed(from[x]))], stretched[size_t(qGreen(from[x]))],
                stretched[size_t(qBlue(from[x]))]);
    }
    return result;
}

std::optional<QImage> thumbnail(const QImage &image, int maxPixel)
{
    if (image.isNull() || maxPixel <= 0)
        return std::nullopt;
    const double scale = std::min(double(maxPixel) / std::max(image.width(), image.height()), 1.0);
    const int width = std::max(int(image.width() * scale), 1);
    const int height = std::max(int(image.height() * scale), 1);
    const QImage drawn
        = image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
              .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (drawn.isNull())
        return std::nullopt;
    return drawn;
}

} // namespace vorla::PhotoAnalyzer

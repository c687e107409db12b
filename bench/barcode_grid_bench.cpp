// Generated photos of retail barcodes in the conditions where a reading is hardest to trust:
// about two pixels a module, slightly soft, a few degrees off an axis, compressed; tilted near
// 45 degrees; small codes in 12-megapixel photos; and a code photographed beside itself. Each
// photo is drawn from a fixed seed, written to a temporary file, read by the image scan
// (VORLA_SCAN_IMAGE) and, for comparison, by the decoder alone at full resolution. Prints
// photos / right / wrong / none per condition.
//
//   barcode_grid_bench [--threads N] [--only CONDITION] [--list]
//
// --list also prints each photo that was not read right, with what each reader gave.
#include "recognition_fixtures.h"
#include "scanner/barcode_detector.h"
#include "scanner/barcode_scanner.h"

#include <ZXing/ReadBarcode.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <exception>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace vorla;
using namespace Qt::StringLiterals;

namespace {

enum class Outcome { right, wrong, none };

struct Condition
{
    const char *name;
    int photos;
    unsigned seed;
};

// Fixed seeds: every run draws the same photos.
const Condition kConditions[] = {
    { "2.00 px, 0-12 deg", 200, 101 },
    { "1.8-2.2 px, 0-12 deg", 200, 202 },
    { "2.00 px upright", 80, 303 },
    { "44-48 deg, 2 px", 80, 404 },
    { "beside itself, 2 px", 60, 505 },
    { "12 MP, 1.2-3.5 px", 80, 606 },
};

// One symbol to draw: its modules from the first bar to the last (an add-on beside it), and
// the payload the scan reports for it.
struct Symbol
{
    std::vector<bool> modules;
    int mainModules = 0;
    std::string truth;
};

struct Photo
{
    cv::Mat pixels;
    std::string truth;
    std::string description;
    bool png = false;
    int quality = 90;
};

std::string digits(std::mt19937 &random, int count)
{
    std::string text;
    std::uniform_int_distribution<int> digit(0, 9);
    for (int i = 0; i < count; ++i)
        text += char('0' + digit(random));
    return text;
}

// What the decoder reads on a clean drawing of the symbol: the payload as the scan reports it.
std::string truthOf(ZXing::BarcodeFormat format, const std::string &contents)
{
    const QImage clean = test::barcodeSymbol(format, contents, 4)
                             .convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(clean.constBits(), clean.width(), clean.height(),
        ZXing::ImageFormat::Lum, clean.bytesPerLine());
    const ZXing::Result result = ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(format));
    return ZXingBarcodeDetector::normalizedPayload(
        result.format() == ZXing::BarcodeFormat::UPCA, QString::fromStdString(result.text()))
        .toStdString();
}

Symbol symbolOf(std::mt19937 &random, bool longOnly, bool mayHaveAddOn)
{
    std::uniform_real_distribution<double> unit(0, 1);
    const double kind = longOnly ? unit(random) * 0.8 : unit(random);
    ZXing::BarcodeFormat format = ZXing::BarcodeFormat::EAN13;
    std::string contents;
    if (kind < 0.6) {
        contents = digits(random, 12);
    } else if (kind < 0.8) {
        format = ZXing::BarcodeFormat::UPCA;
        contents = digits(random, 11);
    } else if (kind < 0.9) {
        format = ZXing::BarcodeFormat::EAN8;
        contents = digits(random, 7);
    } else {
        format = ZXing::BarcodeFormat::UPCE;
        // Number system 0: the first of seven digits.
        contents = digits(random, 7);
        contents[0] = '0';
    }
    const ZXing::BitMatrix bits
        = ZXing::MultiFormatWriter(format).setMargin(0).encode(contents, 0, 0);
    Symbol symbol;
    for (int x = 0; x < bits.width(); ++x)
        symbol.modules.push_back(bits.get(x, 0));
    symbol.mainModules = bits.width();
    const bool long13 = format == ZXing::BarcodeFormat::EAN13 || format == ZXing::BarcodeFormat::UPCA;
    if (mayHaveAddOn && long13 && unit(random) < 0.3) {
        symbol.modules.resize(symbol.modules.size() + 9, false);
        const std::vector<bool> addOn = test::addOnModules(digits(random, unit(random) < 0.5 ? 2 : 5));
        symbol.modules.insert(symbol.modules.end(), addOn.begin(), addOn.end());
    }
    symbol.truth = truthOf(format, contents);
    return symbol;
}

// Paper filling the photo, the light falling off across it, with a few soft shapes printed on it.
cv::Mat sleeve(std::mt19937 &random, int width, int height)
{
    std::uniform_real_distribution<double> unit(0, 1);
    cv::Mat picture(height, width, CV_32F);
    const double base = 120 + 80 * unit(random);
    const double slopeX = (unit(random) - 0.5) * 60 / width;
    const double slopeY = (unit(random) - 0.5) * 60 / height;
    for (int y = 0; y < height; ++y) {
        float *row = picture.ptr<float>(y);
        for (int x = 0; x < width; ++x)
            row[x] = float(base + slopeX * x + slopeY * y);
    }
    for (int i = 0; i < 6; ++i) {
        const cv::Point centre(int(unit(random) * width), int(unit(random) * height));
        const cv::Size axes(int(20 + unit(random) * width / 5), int(20 + unit(random) * height / 5));
        cv::ellipse(picture, centre, axes, unit(random) * 180, 0, 360,
            cv::Scalar(40 + 180 * unit(random)), cv::FILLED, cv::LINE_AA);
    }
    return picture;
}

// Draws `symbol` on a white label centred at `centre`, `module` pixels a module, turned by
// `degrees`: each pixel takes the share of ink that falls in it (4 x 4 samples).
void drawLabel(cv::Mat &picture, const Symbol &symbol, cv::Point2d centre, double module,
    double degrees)
{
    constexpr double kQuiet = 11;
    const double width = double(symbol.modules.size());
    const double barHeight = symbol.mainModules * 0.6;
    const double radians = degrees * M_PI / 180;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    const double halfWidth = (width / 2 + kQuiet) * module;
    const double halfHeight = (barHeight / 2 + 5) * module;
    const double reach = std::hypot(halfWidth, halfHeight) + 2;
    const int left = std::max(0, int(centre.x - reach));
    const int right = std::min(picture.cols - 1, int(centre.x + reach));
    const int top = std::max(0, int(centre.y - reach));
    const int bottom = std::min(picture.rows - 1, int(centre.y + reach));
    constexpr double kInk = 30;
    constexpr double kPaper = 235;
    for (int y = top; y <= bottom; ++y) {
        float *row = picture.ptr<float>(y);
        for (int x = left; x <= right; ++x) {
            double sum = 0;
            int onLabel = 0;
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    const double dx = x + (sx + 0.5) / 4 - 0.5 - centre.x;
                    const double dy = y + (sy + 0.5) / 4 - 0.5 - centre.y;
                    const double u = (dx * c + dy * s) / module + width / 2;
                    const double v = (-dx * s + dy * c) / module + barHeight / 2;
                    if (u < -kQuiet || u >= width + kQuiet || v < -5 || v >= barHeight + 5)
                        continue;
                    ++onLabel;
                    const bool ink = u >= 0 && u < width && v >= 0 && v < barHeight
                        && symbol.modules[size_t(u)];
                    sum += ink ? kInk : kPaper;
                }
            }
            if (onLabel > 0)
                row[x] = float((sum + row[x] * (16 - onLabel)) / 16);
        }
    }
}

Photo photoOf(const Condition &condition, int index)
{
    std::mt19937 random(condition.seed * 100'003u + unsigned(index));
    std::uniform_real_distribution<double> unit(0, 1);
    const std::string name = condition.name;
    const bool twelveMP = name.rfind("12 MP", 0) == 0;
    const bool tilted45 = name.rfind("44-48", 0) == 0;
    const bool twice = name.rfind("beside", 0) == 0;
    const int width = twelveMP ? 4000 : 1000;
    const int height = twelveMP ? 3000 : 750;

    double module = 2.0;
    if (name.rfind("1.8-2.2", 0) == 0 || twice)
        module = 1.8 + 0.4 * unit(random);
    else if (tilted45)
        module = 1.9 + 0.2 * unit(random);
    else if (twelveMP)
        module = 1.2 + 2.3 * unit(random);
    double degrees = 12 * unit(random);
    if (name.find("upright") != std::string::npos || unit(random) < 0.2)
        degrees = 0;
    if (tilted45)
        degrees = 44 + 4 * unit(random);
    if (unit(random) < 0.5)
        degrees = -degrees;
    const double sigma = 0.5 + 0.4 * unit(random);

    Photo photo;
    const Symbol symbol = symbolOf(random, tilted45 || twice, !twelveMP);
    photo.truth = symbol.truth;
    cv::Mat picture = sleeve(random, width, height);
    const cv::Point2d centre(width * (0.3 + 0.4 * unit(random)), height * (0.35 + 0.3 * unit(random)));
    if (twice) {
        // Two copies side by side, as on a sleeve and its shrink-wrap sticker.
        const double apart = (double(symbol.modules.size()) + 30) * module;
        const double r = degrees * M_PI / 180;
        const cv::Point2d step(apart / 2 * std::cos(r), apart / 2 * std::sin(r));
        drawLabel(picture, symbol, cv::Point2d(width / 2.0, height / 2.0) - step, module, degrees);
        drawLabel(picture, symbol, cv::Point2d(width / 2.0, height / 2.0) + step, module, degrees);
    } else {
        drawLabel(picture, symbol, centre, module, degrees);
    }
    cv::GaussianBlur(picture, picture, cv::Size(0, 0), sigma);
    cv::Mat noise(picture.size(), CV_32F);
    cv::theRNG().state = random();
    cv::randn(noise, 0, 2.0);
    picture += noise;
    picture.convertTo(photo.pixels, CV_8U);
    photo.png = unit(random) < 0.2;
    photo.quality = twelveMP ? 80 + int(16 * unit(random)) : 50 + int(46 * unit(random));
    char text[160];
    std::snprintf(text, sizeof text, "%.2f px, %.1f deg, blur %.2f, %s %d", module, degrees,
        sigma, photo.png ? "PNG" : "JPEG", photo.png ? 0 : photo.quality);
    photo.description = text;
    return photo;
}

Outcome outcomeOf(const QStringList &codes, const QString &truth)
{
    if (codes.isEmpty())
        return Outcome::none;
    for (const QString &code : codes) {
        if (code != truth)
            return Outcome::wrong;
    }
    return Outcome::right;
}

// The decoder alone on the photo at full resolution: as it is, then a quarter turn.
QStringList engineAlone(const QString &path)
{
    QImage gray = QImage(path).convertToFormat(QImage::Format_Grayscale8);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::EAN13 | ZXing::BarcodeFormat::UPCA
        | ZXing::BarcodeFormat::EAN8 | ZXing::BarcodeFormat::UPCE);
    hints.setTryHarder(true);
    hints.setTryRotate(false);
    hints.setTryDownscale(false);
    for (int turn = 0; turn < 2; ++turn) {
        const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(),
            ZXing::ImageFormat::Lum, gray.bytesPerLine());
        const ZXing::Result result = ZXing::ReadBarcode(view, hints);
        if (result.isValid())
            return { ZXingBarcodeDetector::normalizedPayload(
                result.format() == ZXing::BarcodeFormat::UPCA,
                QString::fromStdString(result.text())) };
        gray = gray.transformed(QTransform().rotate(90));
    }
    return {};
}

struct Result
{
    Outcome scan = Outcome::none;
    Outcome engine = Outcome::none;
    QStringList scanned;
    QStringList engineRead;
    std::string truth;
    std::string description;
};

Result run(const Condition &condition, int index, const QDir &folder)
{
    const Photo photo = photoOf(condition, index);
    const QString path = folder.filePath(
        u"%1-%2.%3"_s.arg(condition.seed).arg(index).arg(photo.png ? u"png"_s : u"jpg"_s));
    const QImage image(photo.pixels.data, photo.pixels.cols, photo.pixels.rows,
        int(photo.pixels.step), QImage::Format_Grayscale8);
    image.save(path, photo.png ? "PNG" : "JPEG", photo.png ? -1 : photo.quality);
    Result result;
    result.truth = photo.truth;
    result.description = photo.description;
    try {
        result.scanned = BarcodeScanner::scanImage(path);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), error.what());
    }
    result.engineRead = engineAlone(path);
    const QString truth = QString::fromStdString(photo.truth);
    result.scan = outcomeOf(result.scanned, truth);
    result.engine = outcomeOf(result.engineRead, truth);
    QFile::remove(path);
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int threads = 4;
    bool list = false;
    QString only;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == u"--list")
            list = true;
        else if (argument == u"--threads" && i + 1 < argc)
            threads = std::max(1, QString::fromLocal8Bit(argv[++i]).toInt());
        else if (argument == u"--only" && i + 1 < argc)
            only = QString::fromLocal8Bit(argv[++i]);
    }
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "No temporary folder\n");
        return 1;
    }
    std::printf("%-24s %6s %6s %6s %6s   %s\n", "condition", "photos", "right", "wrong", "none",
        "decoder alone, full resolution: right wrong none");
    for (const Condition &condition : kConditions) {
        if (!only.isEmpty() && !QString::fromUtf8(condition.name).startsWith(only))
            continue;
        std::vector<Result> results(size_t(condition.photos));
        std::atomic<int> next = 0;
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&] {
                for (int i = next++; i < condition.photos; i = next++)
                    results[size_t(i)] = run(condition, i, QDir(folder.path()));
            });
        }
        for (std::thread &worker : workers)
            worker.join();
        int counts[2][3] = {};
        for (size_t i = 0; i < results.size(); ++i) {
            const Result &r = results[i];
            ++counts[0][int(r.scan)];
            ++counts[1][int(r.engine)];
            if (list && r.scan != Outcome::right)
                std::printf("  %-5s #%zu %s: expected %s, scan [%s], decoder alone [%s]\n",
                    r.scan == Outcome::wrong ? "WRONG" : "none", i, r.description.c_str(),
                    r.truth.c_str(), qPrintable(r.scanned.join(u", "_s)),
                    qPrintable(r.engineRead.join(u", "_s)));
        }
        std::printf("%-24s %6d %6d %6d %6d   %6d %5d %4d\n", condition.name, condition.photos,
            counts[0][0], counts[0][1], counts[0][2], counts[1][0], counts[1][1], counts[1][2]);
        std::fflush(stdout);
    }
    return 0;
}

// Generated photos of retail barcodes in the conditions where a reading is hardest to trust:
// about two pixels a module, slightly soft, a few degrees off an axis, compressed; tilted near
// 45 degrees; small codes in 12-megapixel photos; a code photographed beside itself; sharp codes
// of 3 to 3.5 pixels a module; and symbols printed with a wrong check digit, where reading
// nothing is right. Each photo is drawn from a fixed seed, written to a temporary file, read by
// the image scan (VORLA_SCAN_IMAGE) and, for comparison, by the decoder alone at full
// resolution. Prints photos / right / wrong / none per condition.
//
//   barcode_grid_bench [--threads N] [--only CONDITION] [--list] [--keep FOLDER]
//
// --list also prints each photo that was not read right, with what each reader gave; --keep
// leaves those photos in FOLDER.
#include "generated_barcode_photos.h"
#include "scanner/barcode_detector.h"
#include "scanner/barcode_scanner.h"

#include <ZXing/ReadBarcode.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <QDir>
#include <QFileInfo>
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
    { "sharp, 3-3.5 px", 120, 707 },
    // No code is printed: the check digit is wrong, mostly by a 1 for a 7 or a 2 for an 8.
    { "wrong check digit, 1.5-3.5 px", 200, 808 },
    { "wrong check, sharp 3-3.5 px", 120, 909 },
};

// A symbol printed with a wrong check digit has no truth: nothing is right for it.
Outcome outcomeOf(const QStringList &codes, const QString &truth)
{
    if (codes.isEmpty())
        return truth.isEmpty() ? Outcome::right : Outcome::none;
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

Result run(const Condition &condition, int index, const QDir &folder, const QString &keep)
{
    const test::Photo photo = test::photoOf(condition.name, condition.seed, index);
    const QString path = folder.filePath(
        u"%1-%2.%3"_s.arg(condition.seed).arg(index).arg(photo.png ? u"png"_s : u"jpg"_s));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(test::encoded(photo)) < 0)
        std::fprintf(stderr, "%s: not written\n", qPrintable(path));
    file.close();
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
    if (!keep.isEmpty() && result.scan != Outcome::right)
        QFile::copy(path, QDir(keep).filePath(QFileInfo(path).fileName()));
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
    QString keep;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == u"--list")
            list = true;
        else if (argument == u"--threads" && i + 1 < argc)
            threads = std::max(1, QString::fromLocal8Bit(argv[++i]).toInt());
        else if (argument == u"--only" && i + 1 < argc)
            only = QString::fromLocal8Bit(argv[++i]);
        else if (argument == u"--keep" && i + 1 < argc)
            keep = QString::fromLocal8Bit(argv[++i]);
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
                    results[size_t(i)] = run(condition, i, QDir(folder.path()), keep);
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

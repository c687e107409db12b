// The peak memory and time of reading small crafted pictures against genuine ones of every
// format, on every road a picture from outside takes: the photo loader (files chosen, dropped
// or pasted), a candidate's thumbnail (RasterImage::decode), a record's cover
// (Record::prepareCover, which reduces through ImageUtil::downscaledJPEG) and a cover read back
// from the library (ImageCache::decode at a grid tile's side). Each case is read in a fresh
// process, which prints the outcome and its peak; the parent adds the process's whole time; then
// HEIF files that have libheif decode or build a picture other than the one they declare, beside
// genuine ones, through the photo loader.
//
// `picture_memory_bench --against OTHER` reads each case through OTHER too, another build of
// this program (its `--case` road), and prints the two side by side: before and after a change.
#include "core/raster_image.h"
#include "models/record.h"
#include "scanner/image_file.h"
#include "services/image_cache.h"

#include "bench_library.h"

#include "../tests/crafted_heif_files.h"
#include "../tests/crafted_pictures.h"
#include "../tests/heic_writer.h"
#include "../tests/jpeg_writer.h"
#include "../tests/png_writer.h"
#include "../tests/test_images.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <QRegularExpression>

#include <cstdio>
#include <functional>
#include <thread>

using namespace vorla;
using namespace Qt::StringLiterals;

namespace {

QString fixture(const char *name)
{
    return QStringLiteral(VORLA_SOURCE_DIR "/tests/fixtures/pictures/") + QString::fromUtf8(name);
}

QString outcomeOf(const QImage &image)
{
    return image.isNull() ? u"refused"_s : u"%1 × %2"_s.arg(image.width()).arg(image.height());
}

// One case in this fresh process.
int runCase(const QString &road, const QString &path)
{
    const double startMB = bench::statusMB("VmRSS:");
    QString outcome;
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    if (road == u"photo") {
        try {
            outcome = outcomeOf(loadUprightImage(path, 4096));
        } catch (const ImageFileError &error) {
            outcome = error.message();
        }
    } else if (road == u"thumb") {
        outcome = outcomeOf(RasterImage::decode(file.readAll()));
    } else if (road == u"cover") {
        const auto cover = Record::prepareCover(file.readAll());
        outcome = cover ? u"cover of %1 bytes"_s.arg(cover->cover.size()) : u"refused"_s;
    } else {
        // Never on the GUI thread.
        const QByteArray bytes = file.readAll();
        std::thread([&] { outcome = outcomeOf(ImageCache::decode(bytes, 300)); }).join();
    }
    std::printf("%-7s %-44s peak %5.0f MB (%5.0f above the start)  %s\n", road.toUtf8().constData(),
        QFileInfo(path).fileName().toUtf8().constData(), bench::statusMB("VmHWM:"),
        bench::statusMB("VmHWM:") - startMB, outcome.toUtf8().constData());
    std::fflush(stdout);
    return 0;
}

// HEIF files that have libheif decode or build a picture other than the one they declare, each
// read through the photo loader in a fresh process: its peak, the time of the whole process
// and what the loader made of the file.
void runHeifCases(const QTemporaryDir &dir)
{
    QFile huge(fixture("grid_17x13_of_a_16384x12800_tile.heic"));
    huge.open(QIODevice::ReadOnly);
    std::printf("\n%-52s %9s %8s  %s\n", "HEIF file (photo loader)", "peak", "process", "outcome");
    QList<std::pair<QString, QString>> files;
    const QString genuine = dir.filePath(u"genuine_4032x3024.heic"_s);
    const QString genuineAlpha = dir.filePath(u"genuine_alpha_640x480.heic"_s);
    QImage alpha = test::flatPicture(640, 480).convertToFormat(QImage::Format_ARGB32);
    alpha.fill(qRgba(90, 90, 90, 128));
    if (test::writeHeic(test::flatPicture(4032, 3024), genuine)
        && test::writeHeic(alpha, genuineAlpha))
        files = { { u"genuine 4032x3024"_s, genuine },
            { u"genuine 640x480 with alpha"_s, genuineAlpha } };
    for (const test::CraftedHeif &c : test::craftedHeifFiles(huge.readAll())) {
        const QString path
            = dir.filePath(QString::fromUtf8(c.name).replace(u' ', u'_') + u".heic"_s);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(c.file);
        files.append({ QString::fromUtf8(c.name), path });
    }
    for (const auto &[name, path] : files) {
        QProcess child;
        QElapsedTimer timer;
        timer.start();
        child.start(QCoreApplication::applicationFilePath(), { u"--heif-case"_s, path });
        child.waitForFinished(-1);
        const QString line = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
        std::printf("%-52s %9s %6.2f s  %s\n", name.toUtf8().constData(),
            line.section(u'|', 0, 0).toUtf8().constData(), double(timer.elapsed()) / 1000,
            child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
                ? line.section(u'|', 1).toUtf8().constData()
                : "ended abnormally");
    }
}

// One HEIF case in this fresh process: its peak and the loader's outcome.
int runHeifCase(const QString &path)
{
    QString outcome;
    try {
        const QImage image = loadUprightImage(path, 4096);
        outcome = u"read, %1 × %2"_s.arg(image.width()).arg(image.height());
    } catch (const ImageFileError &error) {
        outcome = error.message();
    }
    std::printf("%.0f MB|%s\n", bench::statusMB("VmHWM:"), outcome.toUtf8().constData());
    return 0;
}

// One case read by `program` in a fresh process: its peak, the whole process's time and outcome.
struct Measured
{
    QString peak;
    double seconds = 0;
    QString outcome;
};

Measured measure(const QString &program, const char *road, const QString &path)
{
    QProcess child;
    QElapsedTimer timer;
    timer.start();
    child.start(program, { u"--case"_s, QString::fromLatin1(road), path });
    child.waitForFinished(-1);
    Measured measured;
    measured.seconds = timer.elapsed() / 1000.0;
    static const QRegularExpression line(u"peak\\s+(\\d+) MB \\(.*above the start\\)\\s+(.*)$"_s);
    const QRegularExpressionMatch match
        = line.match(QString::fromUtf8(child.readAllStandardOutput()).trimmed());
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || !match.hasMatch()) {
        measured.outcome = u"ended abnormally"_s;
        return measured;
    }
    measured.peak = match.captured(1) + u" MB"_s;
    measured.outcome = match.captured(2);
    return measured;
}

bool save(const QByteArray &bytes, const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--case") == 0)
        return runCase(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc == 3 && qstrcmp(argv[1], "--heif-case") == 0)
        return runHeifCase(QString::fromLocal8Bit(argv[2]));

    struct Case
    {
        const char *road;
        QString path;
    };
    QList<Case> cases;
    QTemporaryDir dir;

    // Every format on every road: genuine pictures, then crafted files of each kind beside
    // genuine ones of their declared size. Each is made and written when its turn comes.
    {
        const auto photo
            = [](int width, int height) { return test::photoLikePicture(width, height); };
        const auto encoded = [](const QImage &picture, const char *format) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, format, 90);
            return bytes;
        };
        const QList<std::pair<QString, std::function<QByteArray()>>> pictures = {
            // JPEG and PNG
            { u"genuine_12mp.jpg"_s, [&] { return encoded(photo(4000, 3000), "JPEG"); } },
            { u"genuine_12mp.png"_s, [&] { return encoded(photo(4000, 3000), "PNG"); } },
            { u"genuine_48mp.jpg"_s, [&] { return encoded(photo(8000, 6000), "JPEG"); } },
            { u"genuine_64mp_progressive.jpg"_s,
                [&] { return test::progressiveJpeg(photo(9216, 6912)); } },
            { u"genuine_52mp_444_progressive.jpg"_s,
                [&] { return test::progressiveJpeg(photo(8832, 5888), true); } },
            { u"class1_30000x30000_progressive.jpg"_s,
                [] {
                    return test::withFrameSize(
                        test::progressiveJpeg(test::flatPicture(16, 16)), 30000, 30000);
                } },
            { u"class2_14000x14000_444_progressive.jpg"_s,
                [] {
                    return test::withFrameSize(
                        test::progressiveJpeg(test::flatPicture(16, 16), true), 14000, 14000);
                } },
            { u"class3_8000x8000_3000_scans.jpg"_s,
                [] {
                    return test::withRepeatedScans(
                        test::progressiveJpeg(test::flatPicture(8000, 8000)), 3000);
                } },
            { u"class3_8000x8000_10000_scans.jpg"_s,
                [] {
                    return test::withRepeatedScans(
                        test::progressiveJpeg(test::flatPicture(8000, 8000)), 10000);
                } },
            { u"class4_16x16_png_inflating_10_gb.png"_s,
                [] { return test::pngInflatingPastItsRows(16, qint64(10) << 30); } },
            { u"genuine_48mp.png"_s, [&] { return test::pngPicture(photo(8000, 6000)); } },
            { u"png_claiming_40000x40000.png"_s,
                [] { return test::pngClaimingSize(40000, 40000); } },
            // GIF: data running on after the frame, a screen far larger than its frame
            { u"genuine_1x1.gif"_s, [] { return test::gifRunningOn(0); } },
            { u"gif_1x1_running_on_1mb.gif"_s, [] { return test::gifRunningOn(1 << 20); } },
            { u"gif_1x1_running_on_8mb.gif"_s, [] { return test::gifRunningOn(8 << 20); } },
            { u"gif_screen_5790x5790_frame_1x1.gif"_s,
                [] { return test::gifScreenOverFrame(QSize(5790, 5790)); } },
            { u"gif_screen_65535x65535_frame_1x1.gif"_s,
                [] { return test::gifScreenOverFrame(QSize(65535, 65535)); } },
            { u"genuine_12mp.gif"_s, [&] { return test::gifPicture(photo(4000, 3000)); } },
            { u"genuine_animated_12mp.gif"_s, [] { return test::animatedGif(4000, 3000); } },
            // TIFF: tags naming one block, a huge profile, JPEG strips repeating their scans
            { u"genuine_16x16.tif"_s, [] { return test::tiffTagsNamingTheirOwnBlocks(0, 0); } },
            { u"tiff_16x16_2000_tags_naming_one_mib.tif"_s,
                [] { return test::tiffTagsNamingOneBlock(2000, 1 << 20); } },
            { u"tiff_16x16_250mb_icc.tif"_s, [] { return test::tiffWithProfile(250 << 20); } },
            { u"genuine_2000x1500_jpeg_10_scans.tif"_s,
                [] { return test::tiffWithRepeatedScans(2000, 1500, 10); } },
            { u"tiff_2000x1500_jpeg_90_scans.tif"_s,
                [] { return test::tiffWithRepeatedScans(2000, 1500, 90); } },
            { u"genuine_12mp_lzw.tif"_s,
                [&] { return test::tiffPicture(photo(4000, 3000), COMPRESSION_LZW, 64); } },
            { u"genuine_12mp_deflate.tif"_s,
                [&] {
                    return test::tiffPicture(photo(4000, 3000), COMPRESSION_ADOBE_DEFLATE, 64);
                } },
            { u"genuine_12mp_jpeg.tif"_s,
                [&] { return test::tiffPicture(photo(4000, 3000), COMPRESSION_JPEG, 64); } },
            { u"genuine_48mp_deflate.tif"_s,
                [&] {
                    return test::tiffPicture(photo(8000, 6000), COMPRESSION_ADOBE_DEFLATE, 64);
                } },
            { u"tiff_claiming_10000x10000.tif"_s,
                [] { return test::tiffClaimingSize(10000, 10000); } },
            { u"tiff_claiming_20000x20000.tif"_s,
                [] { return test::tiffClaimingSize(20000, 20000); } },
            // WebP: an animation's unwritten canvas, a huge profile
            { u"genuine_12mp.webp"_s, [&] { return test::webpPicture(photo(4000, 3000), false); } },
            { u"genuine_48mp.webp"_s, [&] { return test::webpPicture(photo(8000, 6000), false); } },
            { u"genuine_animated_12mp.webp"_s, [] { return test::animatedWebp(4000, 3000); } },
            { u"webp_animation_64x64_frame_1x1.webp"_s,
                [] { return test::webpFrameUnderCanvas(); } },
            { u"genuine_16x16.webp"_s,
                [] { return test::webpPicture(test::gradientPicture(16, 16), false); } },
            { u"webp_16x16_250mb_icc.webp"_s,
                [] { return test::webpWithProfile(16, 16, 250 << 20); } },
            { u"webp_claiming_10000x10000.webp"_s,
                [] { return test::webpClaimingSize(10000, 10000); } },
            { u"webp_claiming_16384x16384.webp"_s,
                [] { return test::webpClaimingSize(16384, 16384); } },
            // BMP: run-length rows that skip pixels, rows cut short
            { u"genuine_12mp.bmp"_s, [&] { return test::genuineBmp(photo(4000, 3000), 24); } },
            { u"bmp_12mp_holding_half_its_rows.bmp"_s,
                [&] { return test::bmpWithRowsCutShort(photo(4000, 3000), 24, 1500); } },
            { u"bmp_64x64_holding_8_rows.bmp"_s,
                [&] { return test::bmpWithRowsCutShort(photo(64, 64), 8, 8); } },
            { u"rle8_bmp_4000x4000_ending_after_one_run.bmp"_s,
                [] { return test::rle8Bmp(4000, QByteArray("\x04\x05\x00\x01", 4)); } },
            { u"rle8_bmp_64x64_jumping_outside.bmp"_s,
                [] { return test::rle8BmpJumpingOutside(64); } },
            { u"bmp_claiming_10000x10000.bmp"_s,
                [] { return test::bmpFile(10000, 10000, 24, 0, QByteArray(1024, '\x80')); } },
            { u"bmp_claiming_30000x30000.bmp"_s,
                [] { return test::bmpFile(30000, 30000, 24, 0, QByteArray(1024, '\x80')); } },
        };
        for (const auto &[name, make] : pictures) {
            const QString path = dir.filePath(name);
            const QByteArray bytes = make();
            if (!save(bytes, path))
                return 1;
            std::printf("%-44s %9lld bytes\n", name.toUtf8().constData(), qlonglong(bytes.size()));
            std::fflush(stdout);
            for (const char *road : { "photo", "thumb", "cover", "library" })
                cases.append({ road, path });
        }
    }

    // Damaged PNG chunks, on the photo loader and the thumbnail.
    {
        const QString png = dir.filePath(u"good_1x1.png"_s);
        test::flatPicture(1, 1).save(png, "PNG");
        for (const char *road : { "photo", "thumb" }) {
            cases.append({ road, png });
            cases.append({ road, fixture("text_claiming_2_gib.png") });
            cases.append({ road, fixture("ztxt_claiming_2_gib.png") });
            cases.append({ road, fixture("itxt_claiming_2_gib.png") });
        }
    }

    // HEIF, which only the photo loader decodes.
    {
        const QString heic640 = dir.filePath(u"good_640x480.heic"_s);
        const QString heic3000 = dir.filePath(u"good_3000x2000.heic"_s);
        if (!test::writeHeic(test::flatPicture(640, 480), heic640)
            || !test::writeHeic(test::flatPicture(3000, 2000), heic3000))
            return 1;
        cases.append({ "photo", heic640 });
        cases.append({ "photo", fixture("declares_16x12_holds_640x480.heic") });
        cases.append({ "photo", fixture("stream_sets_640x480_over_declared_128x96.heic") });
        cases.append({ "photo", heic3000 });
        cases.append({ "photo", fixture("declares_16x12_holds_3000x2000.heic") });
        cases.append({ "photo", fixture("grid_17x13_of_a_16384x12800_tile.heic") });
    }

    const QString program = QCoreApplication::applicationFilePath();
    const QString against = argc == 3 && qstrcmp(argv[1], "--against") == 0
        ? QString::fromLocal8Bit(argv[2])
        : QString();
    std::printf("\n%-7s %-44s ", "road", "file");
    if (!against.isEmpty())
        std::printf("%8s %7s  %-40s | ", "before", "", "");
    std::printf("%8s %7s  %s\n", against.isEmpty() ? "peak" : "after", "time", "outcome");
    for (const Case &c : cases) {
        std::printf("%-7s %-44s ", c.road, QFileInfo(c.path).fileName().toUtf8().constData());
        if (!against.isEmpty()) {
            const Measured before = measure(against, c.road, c.path);
            std::printf("%8s %5.2f s  %-40s | ", before.peak.toUtf8().constData(), before.seconds,
                before.outcome.left(40).toUtf8().constData());
        }
        const Measured after = measure(program, c.road, c.path);
        std::printf("%8s %5.2f s  %s\n", after.peak.toUtf8().constData(), after.seconds,
            after.outcome.toUtf8().constData());
        std::fflush(stdout);
    }
    runHeifCases(dir);
    return 0;
}

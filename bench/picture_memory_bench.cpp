// The peak memory and time of reading small crafted pictures against genuine ones, on every
// road a picture from outside takes: the photo loader (files chosen, dropped or pasted), a
// candidate's thumbnail (RasterImage::decode), a record's cover (Record::prepareCover, which
// reduces through ImageUtil::downscaledJPEG) and a cover read back from the library
// (ImageCache::decode at a grid tile's side). Each case is read in a fresh process, which
// prints the outcome and its peak; the parent adds the process's whole time; then HEIF
// files that have libheif decode or build a picture other than the one they declare, beside
// genuine ones, through the photo loader.
#include "core/raster_image.h"
#include "models/record.h"
#include "scanner/image_file.h"
#include "services/image_cache.h"

#include "bench_library.h"

#include "../tests/crafted_heif_files.h"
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

#include <cstdio>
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
    if (test::writeHeic(test::flatPicture(4032, 3024), genuine) && test::writeHeic(alpha, genuineAlpha))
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

    // JPEG and PNG on every road: genuine pictures, then one crafted file of each class.
    {
        const QList<std::pair<QString, QByteArray>> pictures = {
            { u"genuine_12mp.jpg"_s,
                [] {
                    QByteArray bytes;
                    QBuffer buffer(&bytes);
                    buffer.open(QIODevice::WriteOnly);
                    test::photoLikePicture(4000, 3000).save(&buffer, "JPEG", 90);
                    return bytes;
                }() },
            { u"genuine_12mp.png"_s,
                [] {
                    QByteArray bytes;
                    QBuffer buffer(&bytes);
                    buffer.open(QIODevice::WriteOnly);
                    test::photoLikePicture(4000, 3000).save(&buffer, "PNG");
                    return bytes;
                }() },
            { u"genuine_64mp_progressive.jpg"_s,
                test::progressiveJpeg(test::photoLikePicture(9216, 6912)) },
            { u"genuine_52mp_444_progressive.jpg"_s,
                test::progressiveJpeg(test::photoLikePicture(8832, 5888), true) },
            { u"class1_30000x30000_progressive.jpg"_s,
                test::withFrameSize(
                    test::progressiveJpeg(test::flatPicture(16, 16)), 30000, 30000) },
            { u"class2_14000x14000_444_progressive.jpg"_s,
                test::withFrameSize(
                    test::progressiveJpeg(test::flatPicture(16, 16), true), 14000, 14000) },
            { u"class3_8000x8000_3000_scans.jpg"_s,
                test::withRepeatedScans(
                    test::progressiveJpeg(test::flatPicture(8000, 8000)), 3000) },
            { u"class3_8000x8000_10000_scans.jpg"_s,
                test::withRepeatedScans(
                    test::progressiveJpeg(test::flatPicture(8000, 8000)), 10000) },
            { u"class4_16x16_png_inflating_10_gb.png"_s,
                test::pngInflatingPastItsRows(16, qint64(10) << 30) },
        };
        for (const auto &[name, bytes] : pictures) {
            const QString path = dir.filePath(name);
            if (!save(bytes, path))
                return 1;
            std::printf("%-44s %9lld bytes\n", name.toUtf8().constData(), qlonglong(bytes.size()));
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

    for (const Case &c : cases) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        QElapsedTimer timer;
        timer.start();
        child.start(QCoreApplication::applicationFilePath(),
            { u"--case"_s, QString::fromLatin1(c.road), c.path });
        child.waitForFinished(-1);
        std::printf("%-7s %-44s %6.2f s\n", c.road,
            QFileInfo(c.path).fileName().toUtf8().constData(), timer.elapsed() / 1000.0);
        std::fflush(stdout);
    }
    runHeifCases(dir);
    return 0;
}

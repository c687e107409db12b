// The peak memory of reading small damaged pictures against good ones of the same size: PNGs
// whose text chunk claims 2 GiB, HEICs whose coded stream is not the size they declare, a grid
// whose tile is over the pixel cap. Each case is read in a fresh process, through the photo
// loader (files chosen, dropped or pasted) or the cover decoder (covers and thumbnails), and
// the process prints the outcome and its peak. Then HEIF files that have libheif decode or
// build a picture other than the one they declare, beside genuine ones.
#include "core/raster_image.h"
#include "scanner/image_file.h"

#include "bench_library.h"

#include "../tests/crafted_heif_files.h"
#include "../tests/heic_writer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using namespace vorla;
using namespace Qt::StringLiterals;

namespace {

QString fixture(const char *name)
{
    return QStringLiteral(VORLA_SOURCE_DIR "/tests/fixtures/pictures/") + QString::fromUtf8(name);
}

QImage flat(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(qRgb(90, 90, 90));
    return picture;
}

// One case in this fresh process: `road` is "photo" or "cover".
int runCase(const QString &road, const QString &path)
{
    const double startMB = bench::statusMB("VmRSS:");
    QString outcome;
    if (road == u"photo") {
        try {
            const QImage image = loadUprightImage(path, 4096);
            outcome = u"%1 × %2"_s.arg(image.width()).arg(image.height());
        } catch (const ImageFileError &error) {
            outcome = error.message();
        }
    } else {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        const QImage image = RasterImage::decode(file.readAll());
        outcome
            = image.isNull() ? u"refused"_s : u"%1 × %2"_s.arg(image.width()).arg(image.height());
    }
    std::printf("%-5s %-52s peak %5.0f MB (%4.0f above the start)  %s\n", road.toUtf8().constData(),
        QFileInfo(path).fileName().toUtf8().constData(), bench::statusMB("VmHWM:"),
        bench::statusMB("VmHWM:") - startMB, outcome.toUtf8().constData());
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
    QImage alpha = flat(640, 480).convertToFormat(QImage::Format_ARGB32);
    alpha.fill(qRgba(90, 90, 90, 128));
    if (test::writeHeic(flat(4032, 3024), genuine) && test::writeHeic(alpha, genuineAlpha))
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

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--case") == 0)
        return runCase(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc == 3 && qstrcmp(argv[1], "--heif-case") == 0)
        return runHeifCase(QString::fromLocal8Bit(argv[2]));

    // Good pictures of the same sizes, for comparison.
    QTemporaryDir dir;
    const QString png = dir.filePath(u"good_1x1.png"_s);
    flat(1, 1).save(png, "PNG");
    const QString heic640 = dir.filePath(u"good_640x480.heic"_s);
    const QString heic3000 = dir.filePath(u"good_3000x2000.heic"_s);
    if (!test::writeHeic(flat(640, 480), heic640) || !test::writeHeic(flat(3000, 2000), heic3000))
        return 1;

    const struct
    {
        const char *road;
        QString path;
    } cases[] = {
        { "photo", png },
        { "photo", fixture("text_claiming_2_gib.png") },
        { "photo", fixture("ztxt_claiming_2_gib.png") },
        { "photo", fixture("itxt_claiming_2_gib.png") },
        { "cover", png },
        { "cover", fixture("text_claiming_2_gib.png") },
        { "cover", fixture("ztxt_claiming_2_gib.png") },
        { "cover", fixture("itxt_claiming_2_gib.png") },
        { "photo", heic640 },
        { "photo", fixture("declares_16x12_holds_640x480.heic") },
        { "photo", fixture("stream_sets_640x480_over_declared_128x96.heic") },
        { "photo", heic3000 },
        { "photo", fixture("declares_16x12_holds_3000x2000.heic") },
        { "photo", fixture("grid_17x13_of_a_16384x12800_tile.heic") },
    };
    for (const auto &c : cases) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
            { u"--case"_s, QString::fromLatin1(c.road), c.path });
        child.waitForFinished(-1);
    }
    runHeifCases(dir);
    return 0;
}

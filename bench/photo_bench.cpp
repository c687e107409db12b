// Photo analysis of 12-megapixel photos: a shelf of ten spines and a table with four covers,
// both in the automatic layout; then a 48-megapixel photo of the covers as JPEG and as HEIC.
// Each case runs in a fresh process (the first analysis pays for starting the text engines)
// and is analysed three times there; the process reports its times, what it found against
// the known truth, and its peak memory. The 48-megapixel photos are also analysed once in a
// process of their own, as the photo command does.
#include "scanner/photo_analyzer.h"
#include "scanner/text_recognizer.h"

#include "bench_library.h"

#include "../tests/heic_writer.h"
#include "../tests/scanner/photo_fixtures.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace vorla;
using namespace Qt::StringLiterals;

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

const QStringList kShelfNumbers = { u"ABC 1234"_s, u"QRS 4410"_s, u"XYZ 778"_s, u"KO 55"_s,
    u"GC 2020"_s, u"HM 301"_s, u"CS 4477"_s, u"WL 912"_s, u"BT 6021"_s, u"ML 338"_s };
const QStringList kCoverNumbers = { u"ABC 1234"_s, u"QRS 4410"_s, u"GC 2020"_s, u"HM 301"_s };

QImage shelf()
{
    const QStringList names = { u"LOW HARBOUR  ANA LUA"_s, u"NORTHBOUND  THE TIDES"_s,
        u"LANTERNS  MERIDIAN"_s, u"SEASIDE  KELP ORCHESTRA"_s, u"GLASS CITY  RUNE"_s,
        u"HALF MOON  ORBIT"_s, u"COPPER SKY  DELTA"_s, u"WINTER LIGHT  FJORD"_s,
        u"BLUE TRAIN  SOLA"_s, u"MILL LANE  OKTA"_s };
    QList<test::SpineSpec> spines;
    for (qsizetype i = 0; i < names.size(); ++i)
        spines.append({ names[i] + u"  "_s + kShelfNumbers[i], i % 2 == 0, 0.8 + 0.1 * (i % 4),
            i == 2 ? std::string("4006381333931") : std::string() });
    QImage photo = test::shelfPhoto(spines, kWidth, kHeight, 3);
    test::blurAndNoise(photo, 1.0, 5, 3);
    return photo;
}

QImage table()
{
    const QList<QStringList> texts = { { u"Low Harbour"_s, u"Ana Lua"_s, kCoverNumbers[0] },
        { u"Northbound"_s, u"The Tides"_s, kCoverNumbers[1] },
        { u"Glass City"_s, u"Rune"_s, kCoverNumbers[2] },
        { u"Half Moon"_s, u"Orbit"_s, kCoverNumbers[3] } };
    QList<QImage> covers;
    for (qsizetype i = 0; i < texts.size(); ++i)
        covers.append(test::coverImage(texts[i], 1200, int(i), i == 1 ? "4006381333931" : ""));
    QImage photo = test::tablePhoto(covers,
        { QPointF(1000, 780), QPointF(2950, 760), QPointF(1050, 2250), QPointF(3000, 2230) }, 1250,
        kWidth, kHeight, 0.05, 5);
    test::blurAndNoise(photo, 1.0, 5, 5);
    return photo;
}

int found(const QList<PhotoEvidence> &evidence, const QStringList &truth)
{
    int count = 0;
    for (const QString &number : truth) {
        count += std::any_of(evidence.begin(), evidence.end(), [&](const PhotoEvidence &e) {
            return TextRecognizer::catalogNumberCandidates(e.lines).contains(number);
        });
    }
    return count;
}

// The child: `analyses` analyses of one photo.
int analyse(const QString &path, const QStringList &truth, int analyses)
{
    for (int run = 0; run < analyses; ++run) {
        QElapsedTimer timer;
        timer.start();
        QList<PhotoEvidence> evidence;
        try {
            evidence = PhotoAnalyzer::analyze(path, PhotoLayout::automatic);
        } catch (const std::exception &error) {
            std::printf("%s\n", error.what());
            return 1;
        }
        const double seconds = timer.nsecsElapsed() / 1e9;
        int spines = 0;
        for (const PhotoEvidence &e : evidence)
            spines += e.kind == PhotoEvidence::Kind::spine;
        std::printf("run %d: %.2f s, %lld records (%d spines), %d of %lld catalog numbers\n",
            run + 1, seconds, qlonglong(evidence.size()), spines, found(evidence, truth),
            qlonglong(truth.size()));
        if (run == 0 && qEnvironmentVariableIsSet("PHOTO_BENCH_VERBOSE")) {
            for (const PhotoEvidence &e : evidence)
                std::printf("  [%s] %s\n", qPrintable(rawValue(e.kind)),
                    qPrintable(e.lines.join(u" | "_s)));
        }
    }
    // Not getrusage(): its maximum carries over the exec from the parent, which holds the
    // generated photos.
    std::printf("peak memory: %.0f MB\n", bench::statusMB("VmHWM:"));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // The child: "--shelf" or "--covers", the photo, and how many analyses.
    if (argc == 4) {
        const QString path = QString::fromLocal8Bit(argv[2]);
        const int analyses = std::max(1, std::atoi(argv[3]));
        if (std::strcmp(argv[1], "--shelf") == 0)
            return analyse(path, kShelfNumbers, analyses);
        if (std::strcmp(argv[1], "--covers") == 0)
            return analyse(path, kCoverNumbers, analyses);
    }

    QTemporaryDir dir;
    const auto run
        = [](const char *name, const char *option, const QString &path, int analyses = 3) {
              std::printf("%s\n", name);
              std::fflush(stdout);
              QProcess child;
              child.setProcessChannelMode(QProcess::ForwardedOutputChannel);
              child.start(QCoreApplication::applicationFilePath(),
                  { QString::fromLatin1(option), path, QString::number(analyses) });
              child.waitForFinished(-1);
              if (analyses == 1)
                  return;
              // The yardstick: the Tesseract command reading the same photo, when it is installed.
              QProcess tesseract;
              QElapsedTimer timer;
              timer.start();
              tesseract.start(u"tesseract"_s, { path, u"stdout"_s });
              if (tesseract.waitForStarted() && tesseract.waitForFinished(-1))
                  std::printf("the Tesseract command on the same photo: %.2f s\n",
                      timer.nsecsElapsed() / 1e9);
              std::fflush(stdout);
          };
    // "--large": only the 48-megapixel photo, as a phone's HEIC and as JPEG.
    const bool onlyLarge = argc == 2 && std::strcmp(argv[1], "--large") == 0;
    if (!onlyLarge) {
        const struct
        {
            const char *name;
            const char *option;
            QImage photo;
        } cases[] = {
            { "12-megapixel shelf of 10 spines, automatic layout", "--shelf", shelf() },
            { "12-megapixel table of 4 covers, automatic layout", "--covers", table() },
        };
        for (const auto &c : cases) {
            const QString path = dir.filePath(QString::fromLatin1(c.option + 2) + u".jpg"_s);
            c.photo.save(path, "JPEG", 90);
            run(c.name, c.option, path);
        }
    }

    // The same 48-megapixel photo of four covers as HEIC and as JPEG: the HEIC is decoded as
    // its 4:2:0 planes and reduced from there, the JPEG is decoded reduced.
    const QImage large
        = table().scaled(8000, 6000, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QString jpeg = dir.filePath(u"large.jpg"_s);
    large.save(jpeg, "JPEG", 90);
    const QString heic = dir.filePath(u"large.heic"_s);
    if (!test::writeHeic(large, heic)) {
        std::printf("no HEIC encoder\n");
        return 1;
    }
    run("48-megapixel table of 4 covers, JPEG, one analysis", "--covers", jpeg, 1);
    run("48-megapixel table of 4 covers, HEIC, one analysis", "--covers", heic, 1);
    run("48-megapixel table of 4 covers, JPEG", "--covers", jpeg);
    run("48-megapixel table of 4 covers, HEIC", "--covers", heic);
    return 0;
}

// The time a photo's analysis takes, against the Tesseract command reading the same photo:
// genuine photos (a shelf, covers on a table, plain sleeves, a label) beside sleeves under a
// lamp's glare and in a dim room's sensor noise, where the text engine finds thousands of
// specks. Each photo is analysed by one or more builds of the application (the diagnostic
// photo command, each run a fresh process) so that builds can be set side by side in one run;
// prints per photo each build's time, its ratio to the Tesseract command, and whether the
// builds found the same; then each build's median and its slowest photo against the median.
//
//   photo_time_bench [--app PATH]... [--runs N] [--keep FOLDER]
//
// Without --app, the application built beside this program. The time of a run is the one the
// photo command prints (the analysis alone); the least of --runs runs counts (default 1).
#include "../tests/scanner/photo_fixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

using namespace vorla;
using namespace Qt::StringLiterals;

namespace {

struct Case
{
    const char *name;
    QImage photo;
};

QList<Case> cases()
{
    QList<test::SpineSpec> spines;
    const QStringList names
        = { u"LOW HARBOUR  ANA LUA  ABC 1234"_s, u"NORTHBOUND  THE TIDES  QRS 4410"_s,
              u"LANTERNS  MERIDIAN  XYZ 778"_s, u"SEASIDE  KELP ORCHESTRA  KO 55"_s,
              u"GLASS CITY  RUNE  GC 2020"_s, u"HALF MOON  ORBIT  HM 301"_s };
    for (qsizetype i = 0; i < names.size(); ++i)
        spines.append({ names[i], i % 2 == 0, 0.8 + 0.1 * (i % 4) });
    QImage shelf = test::shelfPhoto(spines, 1600, 1200, 3);
    test::blurAndNoise(shelf, 0.8, 5, 3);
    QImage table = test::tablePhoto(
        { test::coverImage({ u"Low Harbour"_s, u"Ana Lua"_s, u"ABC 1234"_s }, 700, 0),
            test::coverImage(
                { u"Northbound"_s, u"The Tides"_s, u"QRS 4410"_s }, 700, 1, "4006381333931") },
        { QPointF(420, 600), QPointF(1180, 590) }, 680, 1600, 1200, 0.05, 5);
    test::blurAndNoise(table, 0.8, 5, 5);
    QImage label = test::recordPhoto({ u"SIDE A"_s, u"ABC 1234"_s, u"33 RPM STEREO"_s }, 4.0);
    label = label.scaled(1600, 1200, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return {
        { "shelf of 6 spines", shelf },
        { "2 covers on a table", table },
        { "label", label },
        { "sleeve", test::glossySleevePhoto(1600, 1200, false, 5) },
        { "sleeve, portrait", test::glossySleevePhoto(1200, 1600, false, 5) },
        { "sleeve, glare line", test::glossySleevePhoto(1600, 1200, true, 5) },
        { "sleeve, glare, portrait", test::glossySleevePhoto(1200, 1600, true, 5, 1.0, 17) },
        { "sleeve, dim room noise", test::glossySleevePhoto(1200, 1600, false, 60, 0.45) },
        { "sleeve, noise, landscape", test::glossySleevePhoto(1600, 1200, false, 50, 0.6, 19) },
        { "sleeve, glare and noise", test::glossySleevePhoto(1600, 1200, true, 40, 0.6, 23) },
    };
}

struct Run
{
    double seconds = std::numeric_limits<double>::quiet_NaN();
    QString found;
};

// One analysis by `app`: the time it prints and what it found.
Run analysed(const QString &app, const QString &path)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"VORLA_ANALYZE_PHOTO"_s, path);
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    child.setProcessEnvironment(environment);
    child.start(app, {});
    Run run;
    if (!child.waitForStarted() || !child.waitForFinished(-1))
        return run;
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    static const QRegularExpression time(u"record\\(s\\) in ([0-9.]+)s"_s);
    const QRegularExpressionMatch match = time.match(output);
    if (match.hasMatch())
        run.seconds = match.captured(1).toDouble();
    run.found = output.mid(output.indexOf(u'\n') + 1);
    return run;
}

double tesseractCommand(const QString &path, const QString &folder)
{
    QProcess tesseract;
    QElapsedTimer timer;
    timer.start();
    // One thread, as the application reads: the command's own threads spin on a busy machine.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"OMP_THREAD_LIMIT"_s, u"1"_s);
    tesseract.setProcessEnvironment(environment);
    tesseract.start(u"tesseract"_s, { path, QDir(folder).filePath(u"out"_s) });
    if (!tesseract.waitForStarted() || !tesseract.waitForFinished(-1))
        return std::numeric_limits<double>::quiet_NaN();
    return timer.nsecsElapsed() / 1e9;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    if (values.empty())
        return 0;
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList apps;
    int runs = 1;
    QString keep;
    for (int i = 1; i + 1 < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == u"--app")
            apps.append(QString::fromLocal8Bit(argv[++i]));
        else if (argument == u"--runs")
            runs = std::max(1, QString::fromLocal8Bit(argv[++i]).toInt());
        else if (argument == u"--keep")
            keep = QString::fromLocal8Bit(argv[++i]);
    }
    if (apps.isEmpty())
        apps.append(QDir(QCoreApplication::applicationDirPath()).filePath(u"../vorla"_s));
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "No temporary folder\n");
        return 1;
    }
    for (qsizetype a = 0; a < apps.size(); ++a)
        std::printf("build %lld: %s\n", qlonglong(a + 1), qPrintable(apps[a]));
    std::printf("%-26s %9s", "photo", "tesseract");
    for (qsizetype a = 0; a < apps.size(); ++a)
        std::printf("   build %lld  ratio", qlonglong(a + 1));
    std::printf("  same findings\n");
    std::vector<std::vector<double>> times(size_t(apps.size()));
    for (const Case &c : cases()) {
        const QString path = folder.filePath(
            QString::fromLatin1(c.name).replace(u' ', u'-').remove(u',') + u".jpg"_s);
        c.photo.save(path, "JPEG", 92);
        if (!keep.isEmpty())
            QFile::copy(path, QDir(keep).filePath(QFileInfo(path).fileName()));
        const double command = tesseractCommand(path, folder.path());
        std::printf("%-26s %8.2fs", c.name, command);
        std::fflush(stdout);
        QStringList found;
        for (qsizetype a = 0; a < apps.size(); ++a) {
            Run best;
            for (int r = 0; r < runs; ++r) {
                const Run run = analysed(apps[a], path);
                if (std::isnan(best.seconds) || run.seconds < best.seconds)
                    best = run;
            }
            times[size_t(a)].push_back(best.seconds);
            found.append(best.found);
            std::printf("   %6.1fs %5.1fx", best.seconds, best.seconds / command);
            std::fflush(stdout);
        }
        const bool same = std::all_of(
            found.begin(), found.end(), [&](const QString &f) { return f == found.front(); });
        std::printf("  %s\n", same ? "yes" : "no");
    }
    for (size_t a = 0; a < times.size(); ++a) {
        const double middle = median(times[a]);
        const double slowest = *std::max_element(times[a].begin(), times[a].end());
        std::printf("build %zu: median %.1fs, slowest %.1fs = %.1fx the median\n", a + 1, middle,
            slowest, slowest / std::max(middle, 0.05));
    }
    return 0;
}

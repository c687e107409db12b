// The add-record sheet from a barcode confirmed by the camera to its candidates on screen,
// over a library of 100,000 records: the lookup answers at once (a scripted facade), so the
// figure is the sheet's own time. Plain timing, printed per run, with the lookups counted.
#include "bench_library.h"

#include "../tests/views/add_record/add_record_fakes.h"
#include "models/model_context.h"
#include "models/record.h"
#include "views/add_record/add_record_duplicates.h"
#include "views/add_record/add_record_sheet.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>

using namespace vorla;

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // XDG_CONFIG_HOME points at a temporary folder, so any settings written under it during the
    // benchmark go away when home is destroyed at the end of main.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    QApplication app(argc, argv);

    ModelContext context;
    // A fixed seed of 7 makes every run of the program generate the same 100,000 records.
    std::mt19937 random(7);
    std::vector<std::unique_ptr<Record>> records;
    for (int n = 0; n < bench::kLibrarySize; ++n)
        records.push_back(bench::makeRecord(random, n));
    context.insert(std::move(records));

    // The scripted lookup answers synchronously with the same fifty candidates for any query, so
    // no network time enters the figures.
    auto services = std::make_shared<test::FakeServices>();
    // A full page of Discogs hits, some of them owned.
    services->onLookup = [](const QString &) {
        QList<ReleaseCandidate> page;
        for (int i = 0; i < 50; ++i) {
            // Source IDs step by 997 from 1000000, so the fifty are distinct: i = 49 gives
            // 1048853.
            ReleaseCandidate c = test::candidate(QString::number(1000000 + i * 997), QStringLiteral("Release %1").arg(i));
            // Years cycle over thirty values, for example i = 35 gives 1975.
            c.year = 1970 + i % 30;
            c.format = QStringLiteral("Vinyl, LP, Album");
            c.country = QStringLiteral("US");
            c.label = QStringLiteral("Label %1").arg(i);
            c.catalogNumber = QStringLiteral("CAT-%1").arg(i);
            page.append(c);
        }
        return page;
    };

    {
        QElapsedTimer owned;
        owned.start();
        // Timed once on its own, outside the runs, with the page taken by calling the scripted
        // lambda directly.
        const OwnedReleases releases(context.records(), services->onLookup(QString()));
        std::printf("owned releases gathered: %.1f ms\n", owned.nsecsElapsed() / 1e6);
    }
    std::printf("barcode confirmed by the camera -> 50 candidates shown, 100,000 records\n");
    std::vector<double> times;
    // Each run gets its own camera and sheet, so no scanner or sheet state carries over from one
    // run to the next.
    for (int run = 0; run < 10; ++run) {
        test::FakeCamera camera;
        AddRecordSheet::Options options;
        options.services = services;
        options.scanner = camera.makeScanner({ { QStringLiteral("cam"), QStringLiteral("Webcam") } });
        options.environment = QHash<QString, QString>();
        // An empty chime means the sheet makes no sound when the code is confirmed.
        options.chime = [] {};
        AddRecordSheet sheet(AddMode::scan, &context, std::move(options));
        sheet.show();
        QCoreApplication::processEvents();
        // Counting lookups only from here leaves out any the sheet makes while being shown.
        const qsizetype before = services->calls(services->lookups).size();

        // The first sighting of the code happens before the timer starts, so it is not part of the
        // figure.
        camera.frame(*sheet.scanner(), QStringLiteral("4006381333931"));
        QElapsedTimer timer;
        double answered = 0, listed = 0;
        QObject::connect(sheet.state(), &AddRecordState::statusChanged, [&] {
            // Only the first status change is kept, because later ones would otherwise overwrite
            // the time the answer first arrived.
            if (answered == 0)
                answered = timer.nsecsElapsed() / 1e6;
        });
        // Unlike answered, this keeps the time of the last phase change before the wait below
        // ends.
        QObject::connect(sheet.state(), &AddRecordState::phaseChanged, [&] { listed = timer.nsecsElapsed() / 1e6; });
        timer.start();
        // The second frame confirms the code; from here to the painted list.
        camera.frame(*sheet.scanner(), QStringLiteral("4006381333931"));
        // Waits in slices of at most 5 ms, handling events, until the sheet reaches the results
        // phase.
        while (sheet.state()->phase() != AddRecordState::Phase::results)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        // repaint paints at once rather than scheduling an update, so the time includes drawing
        // the list.
        sheet.repaint();
        const double ms = timer.nsecsElapsed() / 1e6;
        const qsizetype lookups = services->calls(services->lookups).size() - before;
        times.push_back(ms);
        std::printf("run %d: %.1f ms (answer in %.1f, list built by %.1f), %lld lookup(s), %d rows\n", run + 1, ms, answered, listed,
            static_cast<long long>(lookups), sheet.findChild<QListWidget *>()->count());
    }
    std::sort(times.begin(), times.end());
    // With ten sorted times the median is the mean of the fifth and sixth, indices 4 and 5.
    std::printf("median %.1f ms, fastest %.1f ms\n", (times[4] + times[5]) / 2, times.front());
    return 0;
}

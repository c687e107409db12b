// The whole-collection CSV file: export of 100,000 records, and import of that file; then
// the memory the window's import path takes for that file, and what refusing a file of a
// million short rows, one of 500 MB, one cell of 127 MiB and a runaway quote cost, each measured
// in a fresh process.
#include "bench_library.h"

#include "core/error.h"
#include "models/model_context.h"
#include "models/record.h"
#include "models/record_draft.h"
#include "services/collection_csv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

using namespace vorla;

namespace {

// Every benchmark here, and the collection file that measureImports writes, uses this many
// records.
constexpr int kRecords = 100000;

// A varied collection: quoted notes, formula-looking artists, lists, grades, dates and ids.
struct Collection
{
    // Owns the records; `records` holds the same pointers in the same order, as the list that
    // CollectionCSV's export takes.
    std::vector<std::unique_ptr<Record>> owned;
    QList<Record *> records;

    Collection()
    {
        // Media and sleeve grades walk this array two places apart, so they differ on each record:
        // for i = 0, media is mint and sleeve is veryGoodPlus.
        const Grading grades[] = {Grading::mint, Grading::nearMint, Grading::veryGoodPlus,
            Grading::veryGood, Grading::notGraded};
        // A fixed UTC start, so every run writes the same dates.
        const QDateTime start(QDate(2015, 1, 1), QTime(12, 0), QTimeZone::utc());
        for (int i = 0; i < kRecords; ++i) {
            auto record = std::make_unique<Record>();
            // Every 50th artist begins with '=' and is unique (i = 50 gives "=Artist 50"); the
            // others repeat over 5000 names (i = 5051 gives "Artist 51").
            record->setArtist(i % 50 == 0 ? QStringLiteral("=Artist %1").arg(i)
                                          : QStringLiteral("Artist %1").arg(i % 5000));
            record->setTitle(QStringLiteral("Title number %1").arg(i));
            record->setLabel(QStringLiteral("Label %1").arg(i % 300));
            record->setCatalogNumber(QStringLiteral("CAT-%1").arg(i));
            record->setFormat(QStringLiteral("Vinyl, LP, Album"));
            record->setYear(1950 + i % 70);
            record->setCountry(QStringLiteral("UK"));
            record->setGenres({QStringLiteral("Rock"), QStringLiteral("Folk, World, & Country")});
            record->setStyles({QStringLiteral("Psychedelic Rock")});
            // The number is padded to five digits, so i = 42 gives the barcode "5033281000042".
            record->setBarcode(QStringLiteral("50332810%1").arg(i % 100000, 5, 10, QChar(u'0')));
            record->setMediaCondition(grades[i % 5]);
            record->setSleeveCondition(grades[(i + 2) % 5]);
            record->setRating(i % 6);
            record->setIsFavorite(i % 7 == 0);
            record->setLocation(QStringLiteral("Shelf %1").arg(i % 40));
            // Prices run from 5.00 to 44.99, since i % 4000 peaks at 3999.
            record->setPurchasePrice(5.0 + (i % 4000) / 100.0);
            record->setPurchaseDate(start.addDays(i % 3000));
            record->setDateAdded(start.addDays(i % 3650));
            // Every third record gets a note with quotes, a comma and a line break, so the CSV has
            // to quote and escape that cell.
            record->setNotes(i % 3 == 0 ? QStringLiteral("Bought at \"the fair\",\nsecond line")
                                        : QString());
            record->setDiscogsReleaseID(1000000 + i);
            // The pointer stays valid after the move below, because moving the unique_ptr does not
            // move the Record.
            records.append(record.get());
            owned.push_back(std::move(record));
        }
    }
};

// A function-local static: the 100,000 records are built once, on first use, outside any timed
// loop, and shared by every benchmark and by measureImports.
const Collection &collection()
{
    static const Collection instance;
    return instance;
}

void exportCollection(benchmark::State &state)
{
    const QList<Record *> &records = collection().records;
    for (auto _ : state) {
        const QString text = CollectionCSV::exportRecords(records);
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["records"] = double(records.size());
    // Exports once more outside the loop, only to report the UTF-8 size in decimal megabytes.
    state.counters["file_MB"] = double(CollectionCSV::exportRecords(records).toUtf8().size()) / 1e6;
}
// MinTime(2.0) keeps iterating for at least two seconds of measured time.
BENCHMARK(exportCollection)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void importCollection(benchmark::State &state)
{
    // Exported once before the loop, so only the parse is timed.
    const QString text = CollectionCSV::exportRecords(collection().records);
    qsizetype drafts = 0;
    for (auto _ : state) {
        const QList<RecordDraft> imported = CollectionCSV::importDrafts(text);
        // The count is taken from the last iteration's result.
        drafts = imported.size();
        benchmark::DoNotOptimize(imported.data());
    }
    state.counters["drafts"] = double(drafts);
}
BENCHMARK(importCollection)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same file read from disk as the window and the import check read it: as a stream.
void importCollectionFile(benchmark::State &state)
{
    // The file and its directory are removed when the function returns.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("collection.csv"));
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(CollectionCSV::exportRecords(collection().records).toUtf8());
    }
    qsizetype drafts = 0;
    for (auto _ : state) {
        const QList<RecordDraft> imported = CollectionCSV::importFile(path);
        drafts = imported.size();
        benchmark::DoNotOptimize(imported.data());
    }
    state.counters["drafts"] = double(drafts);
}
BENCHMARK(importCollectionFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The window's import path in this fresh process: read and parse the file, make and insert
// the records, save them into a new library.
int importPeak(const QString &file, const QString &store)
{
    // VmRSS at the start and VmHWM (the peak resident size) at the end; this process is fresh, so
    // their difference is what this import alone reached.
    const double startMB = bench::statusMB("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    QString outcome;
    // Any Error thrown while reading, parsing or saving is reported as a refusal instead of ending
    // the process.
    try {
        const QList<RecordDraft> drafts = CollectionCSV::importFile(file);
        ModelContext context(store);
        std::vector<std::unique_ptr<Record>> records;
        records.reserve(size_t(drafts.size()));
        for (const RecordDraft &draft : drafts) {
            auto record = std::make_unique<Record>();
            draft.apply(*record);
            records.push_back(std::move(record));
        }
        // Every record is inserted in one call and saved once, as one batch.
        context.insert(std::move(records));
        context.save();
        outcome = QStringLiteral("%1 records imported").arg(context.records().size());
    } catch (const Error &error) {
        outcome = QStringLiteral("refused: ") + error.message();
    }
    std::printf("%.2f s, peak %.0f MB above the start; %s\n", timer.nsecsElapsed() / 1e9,
                bench::statusMB("VmHWM:") - startMB, outcome.toUtf8().constData());
    // Returns 0 even on refusal: the printed line carries the outcome.
    return 0;
}

void measureImports()
{
    QTemporaryDir dir;
    const auto write = [&dir](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    };
    const QString collectionFile = write(QStringLiteral("collection.csv"),
        CollectionCSV::exportRecords(collection().records).toUtf8());
    QByteArray shortRows = "Artist,Title\n";
    shortRows.reserve(10 * 1000 * 1000 + 32);
    for (int i = 0; i < 1000000; ++i)
        shortRows += "Artist " + QByteArray::number(i % 100) + ",T\n";
    const QString millionFile = write(QStringLiteral("million.csv"), shortRows);
    const QString hugeFile = dir.filePath(QStringLiteral("huge.csv"));
    {
        QFile file(hugeFile);
        file.open(QIODevice::WriteOnly);
        file.write("Artist,Title\n");
        // Extends the file past the header to 500,000,000 bytes without writing them.
        file.resize(qint64(500) * 1000 * 1000);
    }
    // A header and 127 MB of NUL bytes: one cell, the whole file long.
    const QString nulFile = dir.filePath(QStringLiteral("nul.csv"));
    {
        QFile file(nulFile);
        file.open(QIODevice::WriteOnly);
        file.write("Artist,Title\n");
        const QByteArray nuls(1024 * 1024, '\0');
        // 127 writes of 1 MiB each.
        for (int i = 0; i < 127; ++i)
            file.write(nuls);
    }
    // A quote opened on line 3 and never closed, 50 MB before the end.
    QByteArray runaway = "Artist,Title\nA,T\n\"B,T\n";
    runaway.reserve(50 * 1000 * 1000 + 32);
    while (runaway.size() < 50 * 1000 * 1000)
        runaway += "Artist " + QByteArray::number(runaway.size() % 1000) + ",Title\n";
    const QString runawayFile = write(QStringLiteral("runaway.csv"), runaway);
    const struct {
        const char *what;
        QString file;
    } cases[] = {
        {"100,000-record collection file", collectionFile},
        {"1,000,000 short rows", millionFile},
        {"500 MB file", hugeFile},
        {"header and 127 MiB of NUL bytes", nulFile},
        {"runaway quote", runawayFile},
    };
    for (const auto &c : cases) {
        QProcess child;
        // Only stderr is passed through; stdout is kept so the child's one result line can be
        // printed after the case's label.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--import-peak"), c.file,
             dir.filePath(QStringLiteral("%1.store").arg(qHash(c.file)))});
        child.waitForFinished(-1);
        // The file size is shown in decimal megabytes, read before the child's output.
        std::printf("import of the %s (%.1f MB): %s", c.what, QFileInfo(c.file).size() / 1e6,
                    child.readAllStandardOutput().constData());
    }
    // Flushed so these lines come out before the benchmark library's report.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Child mode, started by measureImports: it runs a single import and exits, without building
    // the collection or running benchmarks.
    if (argc == 4 && qstrcmp(argv[1], "--import-peak") == 0)
        return importPeak(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    // The import measurements run first, each in its own child process, so their peaks are not
    // raised by the benchmarks' memory.
    measureImports();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

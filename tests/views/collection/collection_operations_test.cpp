/*
 * Tests CollectionOperations, which runs import, export, delete and fetch-missing flows through a
 * CollectionDialogs interface. A scripted dialogs object answers every panel immediately and
 * records each alert and confirmation, so the tests compare the exact title and message a user
 * would see. The fixture keeps the store in a temporary directory. A second SQLite connection then
 * adds or drops triggers to make saves fail, and storedRows reads the table directly to compare
 * what was saved with what the context holds. Import reads the file on a worker, so the import
 * helper waits for importFinished.
 */
#include "views/collection/collection_operations.h"
#include "views/browsing_state.h"

#include "test_images.h"

#include "views/collection/collection_dialogs.h"
#include "views/collection/collection_model.h"
#include "views/collection/collection_selection.h"

#include "models/model_context.h"
#include "models/record.h"
#include "services/collection_csv.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace vorla;

namespace {

// Answers every panel at once as told and writes down what the user would have seen.
class ScriptedDialogs : public CollectionDialogs
{
public:
    // A title and message pair. The defaulted equality lets whole lists of them be compared, and
    // PrintTo below makes gtest failures show the text.
    struct Shown
    {
        QString title;
        QString message;
        bool operator==(const Shown &) const = default;
    };

    // An empty value answers the file panel as if the user cancelled it.
    std::optional<QString> chosenFile;
    // The answer given to every delete confirmation; false cancels.
    bool confirms = false;
    // Holds the file name the export flow last proposed in its panel.
    QString proposedName;
    QList<Shown> alerts;
    QList<Shown> confirmations;

    // Calls done before returning, so the operation goes on synchronously inside the caller's
    // call.
    void chooseImportFile(QWidget *, std::function<void(std::optional<QString>)> done) override
    {
        done(chosenFile);
    }
    void chooseExportFile(QWidget *, const QString &fileName,
        std::function<void(std::optional<QString>)> done) override
    {
        proposedName = fileName;
        done(chosenFile);
    }
    void showAlert(QWidget *, const QString &title, const QString &message) override
    {
        alerts.append({ title, message });
    }
    void confirmDelete(QWidget *, const QString &title, const QString &message,
        std::function<void(bool)> done) override
    {
        // The question is recorded before it is answered, so cancelled deletes still leave their
        // confirmation text behind.
        confirmations.append({ title, message });
        done(confirms);
    }
};

// gtest finds this overload by argument-dependent lookup and uses it to print Shown values in
// failure messages.
void PrintTo(const ScriptedDialogs::Shown &shown, std::ostream *out)
{
    *out << '"' << shown.title.toStdString() << "\" / \"" << shown.message.toStdString() << '"';
}

class CollectionOperationsTest : public testing::Test
{
protected:
    // A library file, so that a second connection can make its saves fail.
    QTemporaryDir dir;
    // Members are built in declaration order, so dir exists before the context opens its file
    // inside it, and the context exists before the model, state, selection and operations that
    // take its address.
    ModelContext context { dir.filePath(QStringLiteral("Vorla.store")) };
    CollectionModel model { &context };
    BrowsingState state { &context };
    CollectionSelection selection { &model, &state };
    ScriptedDialogs dialogs;
    CollectionOperations operations { &context, &selection, &dialogs, nullptr };

    QString writeFile(const QByteArray &bytes)
    {
        // Every call writes the same import.csv and truncates it, so each case replaces the
        // previous file.
        const QString path = dir.filePath(QStringLiteral("import.csv"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }
    // Answers the import panel with dialogs.chosenFile and waits for the import, which
    // reads the file on a worker.
    void import(std::function<void()> closed = {})
    {
        // The spy is made before the call so that a finish emitted during it is counted. The test
        // waits, up to 20 seconds, only when a file was chosen, because a cancelled panel starts
        // no import.
        QSignalSpy finished(&operations, &CollectionOperations::importFinished);
        operations.chooseImportFile(std::move(closed));
        if (dialogs.chosenFile) {
            EXPECT_TRUE(finished.count() > 0 || finished.wait(20000));
        }
    }
    Record *add(const QString &title)
    {
        auto record = std::make_unique<Record>();
        record->setTitle(title);
        return context.insert(std::move(record));
    }
    void refuse(const char *sql)
    {
        // Opens its own read-write connection to the same store file and runs the SQL there; the
        // tests use it to add and drop failing triggers.
        SQLite::Database(
            dir.filePath(QStringLiteral("Vorla.store")).toStdString(), SQLite::OPEN_READWRITE)
            .exec(sql);
    }
    qint64 storedRows()
    {
        // Counts rows in the records table through a fresh read-only connection, so only what has
        // actually been saved is counted.
        return SQLite::Database(
            dir.filePath(QStringLiteral("Vorla.store")).toStdString(), SQLite::OPEN_READONLY)
            .execAndGet("SELECT count(*) FROM records")
            .getInt64();
    }
};

// The message shown after an import when no imported record has a barcode or release ID.
const QString kNoIdentifiers = QStringLiteral(
    "Records without a barcode or release ID can be refreshed individually after you add one.");

} // namespace

TEST_F(CollectionOperationsTest, ImportSaysWhatItAddedAndHowManyCanBeFetched)
{
    // The title counts the imported rows, with "record" singular only for 1. The fetch hint counts
    // the rows with a barcode: A and C have one and B is empty, giving "2 of them". A file with
    // neither an Artist nor a Title column fails and adds nothing.
    const struct
    {
        const char *name;
        QByteArray file;
        ScriptedDialogs::Shown expected;
        qsizetype added;
    } cases[] = {
        { "one row", "Artist,Title\nMarta Quill,Harbor Lights\n",
            { u"Imported 1 record"_s, kNoIdentifiers }, 1 },
        { "no rows", "Artist,Title\n", { u"Imported 0 records"_s, kNoIdentifiers }, 0 },
        { "two of three with ids", "Artist,Title,Barcode\nA,x,0724\nB,y,\nC,z,5099\n",
            { u"Imported 3 records"_s,
                u"Choose File \u25B8 Fetch Missing Metadata & Artwork to download covers and "_s
                "tracklists for 2 of them." },
            3 },
        { "no artist or title column", "Label,Year\nBlue Note,1959\n",
            { u"Import Failed"_s,
                u"This file doesn't look like a record collection. It needs at least an Artist or "_s
                "Title column." },
            0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = context.records().size();
        dialogs.alerts.clear();
        dialogs.chosenFile = writeFile(c.file);
        bool closed = false;
        import([&closed] { closed = true; });
        // The closed callback runs in every case, including the failed one.
        EXPECT_TRUE(closed);
        EXPECT_EQ(dialogs.alerts, QList<ScriptedDialogs::Shown> { c.expected });
        EXPECT_EQ(context.records().size(), before + c.added);
        // No changes are left pending, so each import saved what it added.
        EXPECT_FALSE(context.hasChanges());
    }
    // All cases share one context: 1 + 0 + 3 + 0 records give 4 saved rows.
    EXPECT_EQ(storedRows(), 4);
}

// The window reads collection files by the one rule of the file format: UTF-8, or refused
// with its reason (replacing the letters would lose them without a word).
TEST_F(CollectionOperationsTest, ImportRefusesTextThatIsNotUtf8)
{
    // The \xf6 byte cannot appear alone in valid UTF-8, so the file is refused as a whole.
    dialogs.chosenFile = writeFile("Artist,Title\nBj\xf6rk,Post\n");
    import();
    EXPECT_TRUE(context.records().isEmpty());
    EXPECT_EQ(dialogs.alerts,
        (QList<ScriptedDialogs::Shown> { { u"Import Failed"_s,
            u"The file \u201cimport.csv\u201d couldn\u2019t be opened because it isn\u2019t UTF-8 "
            "text."_s } }));
}

TEST_F(CollectionOperationsTest, ImportRefusesMoreThanTheRecordCap)
{
    QByteArray file = "Artist,Title\n";
    // i runs from 0 through 250,000 inclusive, giving 250,001 data rows, one more than the cap.
    for (int i = 0; i <= 250'000; ++i)
        file += "a,b\n";
    dialogs.chosenFile = writeFile(file);
    import();
    EXPECT_TRUE(context.records().isEmpty());
    EXPECT_EQ(dialogs.alerts,
        (QList<ScriptedDialogs::Shown> { { u"Import Failed"_s,
            u"This file holds more than 250,000 records; Vorla imports at most 250,000 at a "
            "time."_s } }));
}

// A cancelled panel shows nothing. A path to a file that does not exist shows one Import Failed
// alert with some reason. Neither one touches the records or the selection.
TEST_F(CollectionOperationsTest, ImportCancelledOrUnreadableChangesNothing)
{
    Record *kept = add(QStringLiteral("Kept"));
    selection.setIds({ kept->id() });
    dialogs.chosenFile = std::nullopt;
    import();
    EXPECT_TRUE(dialogs.alerts.isEmpty());

    dialogs.chosenFile = dir.filePath(QStringLiteral("gone.csv"));
    import();
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_EQ(dialogs.alerts.first().title, QStringLiteral("Import Failed"));
    EXPECT_FALSE(dialogs.alerts.first().message.isEmpty());
    EXPECT_EQ(context.records().size(), 1);
    EXPECT_EQ(selection.ids(), QSet<QUuid> { kept->id() });
}

TEST_F(CollectionOperationsTest, FailedSaveAfterImportTakesTheRecordsOutSoARetryAddsThemOnce)
{
    // The trigger aborts only the insert of the title 'Post'. The test then checks that Harbor
    // Lights, which the trigger allows, is taken out as well, so the import is all or nothing.
    refuse("CREATE TRIGGER refuse BEFORE INSERT ON records WHEN NEW.title = 'Post' "
           "BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
    dialogs.chosenFile = writeFile("Artist,Title\nMarta Quill,Harbor Lights\nBjork,Post\n");
    import();
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_EQ(dialogs.alerts.first().title, QStringLiteral("Import Failed"));
    EXPECT_TRUE(dialogs.alerts.first().message.contains(QStringLiteral("disk says no")));
    EXPECT_TRUE(context.records().isEmpty());
    EXPECT_FALSE(context.hasChanges());
    // Nothing is left unsaved, so nothing is shown as unsaved either.
    EXPECT_TRUE(context.saveError().isEmpty());
    EXPECT_EQ(storedRows(), 0);

    // chosenFile still names the same file, so the retry imports the same two rows and they are
    // added once, not on top of leftovers.
    refuse("DROP TRIGGER refuse");
    import();
    EXPECT_EQ(dialogs.alerts.last().title, QStringLiteral("Imported 2 records"));
    EXPECT_EQ(context.records().size(), 2);
    EXPECT_EQ(storedRows(), 2);
}

TEST_F(CollectionOperationsTest, ExportWritesTheGivenRecordsUnderTheProposedName)
{
    // The list is given B before A, so the written file follows the caller's order and not a
    // sorted one.
    const QList<Record *> records = { add(QStringLiteral("B")), add(QStringLiteral("A")) };
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    dialogs.chosenFile = path;
    bool closed = false;
    operations.chooseExportFile(records, [&closed] { closed = true; });
    EXPECT_TRUE(closed);
    EXPECT_EQ(dialogs.proposedName, QStringLiteral("Vorla Collection.csv"));
    EXPECT_TRUE(dialogs.alerts.isEmpty());
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The written file must match the exporter's text for the same list exactly.
    EXPECT_EQ(QString::fromUtf8(written.readAll()), CollectionCSV::exportRecords(records));

    // The folder does not exist, so the write fails and one Export Failed alert follows.
    dialogs.chosenFile = dir.filePath(QStringLiteral("no/such/folder/out.csv"));
    operations.chooseExportFile(records);
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_EQ(dialogs.alerts.first().title, QStringLiteral("Export Failed"));
    EXPECT_FALSE(dialogs.alerts.first().message.isEmpty());

    dialogs.chosenFile = std::nullopt;
    operations.chooseExportFile(records);
    // A cancelled export panel adds no alert, so the count stays at the one from the failure.
    EXPECT_EQ(dialogs.alerts.size(), 1);
}

// A single record is named by its title in the question; several are counted instead. Cancelling
// calls closed each time, deletes nothing and leaves no pending delete.
TEST_F(CollectionOperationsTest, DeleteAsksFirstAndCancelKeepsTheRecords)
{
    Record *first = add(QStringLiteral("Harbor Lights"));
    Record *second = add(QStringLiteral("Glasshouse"));
    Record *other = add(QStringLiteral("Other"));
    // Saving first means storedRows can show later that each confirmed delete saves straight away.
    context.save();
    model.setRecords(context.records());
    selection.setIds({ first->id(), second->id() });

    int closed = 0;
    operations.requestDelete({ first->id() }, [&closed] { ++closed; });
    operations.requestDelete({ first->id(), second->id() }, [&closed] { ++closed; });
    EXPECT_EQ(dialogs.confirmations,
        (QList<ScriptedDialogs::Shown> { { u"Delete “Harbor Lights”?"_s, u"This can't be undone."_s },
            { u"Delete 2 records?"_s, u"This can't be undone."_s } }));
    EXPECT_EQ(closed, 2);
    EXPECT_EQ(context.records().size(), 3);
    EXPECT_TRUE(operations.pendingDelete().isEmpty());

    // A record that is not selected goes without touching the selection.
    dialogs.confirms = true;
    const QUuid otherId = other->id();
    operations.requestDelete({ otherId });
    EXPECT_EQ(context.record(otherId), nullptr);
    EXPECT_EQ(selection.ids(), (QSet<QUuid> { first->id(), second->id() }));
    operations.requestDelete({ first->id() });
    EXPECT_EQ(selection.ids(), QSet<QUuid> { second->id() });
    // Three records were saved and two were deleted, so one stored row is left.
    EXPECT_EQ(storedRows(), 1);
    EXPECT_TRUE(dialogs.alerts.isEmpty());
}

// The record leaves the context at once even though the save fails. The alert carries the SQLite
// error text, and the row stays stored until a later save succeeds.
TEST_F(CollectionOperationsTest, FailedSaveAfterDeleteIsShown)
{
    Record *record = add(QStringLiteral("Harbor Lights"));
    context.save();
    refuse("CREATE TRIGGER refuse BEFORE DELETE ON records BEGIN SELECT RAISE(ABORT, 'disk says "
           "no'); END");
    dialogs.confirms = true;
    operations.requestDelete({ record->id() });
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_EQ(dialogs.alerts.first().title, QStringLiteral("Delete Failed"));
    EXPECT_TRUE(dialogs.alerts.first().message.contains(QStringLiteral("disk says no")));
    EXPECT_TRUE(context.records().isEmpty());
    EXPECT_EQ(storedRows(), 1);

    // The removal stays pending and goes through once the store takes it.
    refuse("DROP TRIGGER refuse");
    context.save();
    EXPECT_EQ(storedRows(), 0);
}

TEST_F(CollectionOperationsTest, FetchMissingQueuesOnlyRecordsThatNeedAndCanHaveMetadata)
{
    QList<QUuid> started;
    // Replaces the start of the refresh with a lambda that keeps the ids it was given, so the test
    // can see what would be queued.
    operations.setStartRefresh([&started](const QList<QUuid> &ids) { started = ids; });
    Record *complete = add(QStringLiteral("Complete"));
    complete->setBarcode(QStringLiteral("0724"));
    complete->setCover(test::encodedImage(40, 40));
    complete->setTracks(
        { Track { QUuid::createUuid(), QStringLiteral("A1"), QStringLiteral("Intro"), {} } });
    Record *anonymous = add(QStringLiteral("No identifiers"));

    // The complete record already has a cover and a tracklist, and the other has no identifier, so
    // nothing is queued and the Nothing to Fetch alert is shown instead.
    operations.fetchMissingMetadata();
    EXPECT_TRUE(started.isEmpty());
    const ScriptedDialogs::Shown nothing { u"Nothing to Fetch"_s,
        u"Every record with a barcode or release ID already has artwork and a tracklist."_s };
    EXPECT_EQ(dialogs.alerts, QList<ScriptedDialogs::Shown> { nothing });

    Record *older = add(QStringLiteral("Older"));
    older->setDiscogsReleaseID(42);
    older->setDateAdded(QDateTime::currentDateTimeUtc().addDays(-3));
    Record *newer = add(QStringLiteral("Newer"));
    newer->setBarcode(QStringLiteral("5099 1234"));
    // Even with the barcode text "n/a", this record is still left out of the queue below.
    anonymous->setBarcode(QStringLiteral("n/a"));
    operations.fetchMissingMetadata();
    // Only the record with a release ID and the one with a real barcode are queued, newer first.
    // No second alert is shown for a fetch that starts.
    EXPECT_EQ(started, (QList<QUuid> { newer->id(), older->id() }));
    EXPECT_EQ(dialogs.alerts.size(), 1);
}

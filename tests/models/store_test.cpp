// The library store, checked through a second connection to the same file.
#include "core/error.h"
#include "models/model_context.h"
#include "models/record.h"
#include "models/store.h"
#include "fifo.h"
#include "small_file_system.h"
#include "without_file_override.h"
#include "test_images.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <gtest/gtest.h>

using namespace vorla;

namespace {

// Each test gets its own temporary folder, and path() names the library inside it. peer() opens a
// second SQLite connection for reading and writing but not for creating, so it fails when the file
// is missing. Its checks see only what reached the file, not what a ModelContext holds in memory.
class StoreTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("Vorla.store")); }

    SQLite::Database peer() const
    {
        return SQLite::Database(path().toStdString(), SQLite::OPEN_READWRITE);
    }
    // Opens a fresh peer connection for each query and reads the first column of the first row as
    // an integer.
    int64_t count(const char *sql) const { return peer().execAndGet(sql).getInt64(); }

    // A SHA-256 of the file's bytes, compared before and after an open to show that nothing was
    // written.
    QByteArray fileHash(const QString &file) const
    {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }

    // A library at `file` holding one full record titled `title`, and at `crashed` a copy of
    // it as a crash leaves it: the last save still in the log beside it.
    QUuid libraryAndCrashedCopy(const QString &file, const QString &crashed, const QString &title)
    {
        // The context is still open when the files are copied, so the save sits in the log beside
        // the file and the copy has no log index. Closing it afterwards clears the original's log,
        // as the full-disk test asserts.
        ModelContext context(file);
        Record *record = context.insert(fullRecord());
        record->setTitle(title);
        context.save();
        EXPECT_TRUE(QFile::exists(file + QStringLiteral("-wal")));
        EXPECT_TRUE(QFile::copy(file, crashed));
        EXPECT_TRUE(QFile::copy(file + QStringLiteral("-wal"), crashed + QStringLiteral("-wal")));
        return record->id();
    }

    // An edit of `record` that the save refuses with `message`; it is then dropped.
    void expectSaveRefused(ModelContext &context, Record *record, const QString &message)
    {
        // A change so that the save has something to write. Discarding it afterwards keeps the
        // context from saving it again when it closes.
        record->setNotes(QStringLiteral("changed"));
        try {
            context.save();
            ADD_FAILURE() << "saved a library that cannot be written";
        } catch (const StoreError &error) {
            EXPECT_EQ(error.message(), message);
        }
        context.discardChanges();
    }

    // Every stored field gets a value: quotes and a non-ASCII letter in the title, a genre with
    // quotes, notes on two lines, dates with milliseconds and a 1600 by 1600 JPEG cover. Any field
    // lost or altered on a round trip shows up in the comparisons.
    std::unique_ptr<Record> fullRecord()
    {
        auto record = std::make_unique<Record>();
        record->setTitle(QStringLiteral("Kind of Blue \u00e9\"'"));
        record->setArtist(QStringLiteral("Miles Davis"));
        record->setYear(1959);
        record->setLabel(QStringLiteral("Columbia"));
        record->setCatalogNumber(QStringLiteral("CL 1355"));
        record->setFormat(QStringLiteral("Vinyl, LP, Mono"));
        record->setCountry(QStringLiteral("US"));
        record->setGenres({QStringLiteral("Jazz"), QStringLiteral("with \"quote\"")});
        record->setStyles({QStringLiteral("Modal")});
        record->setBarcode(QStringLiteral("074646935915"));
        record->setTracks({Track{QUuid::createUuid(), QStringLiteral("A1"), QStringLiteral("So What"),
                                 QStringLiteral("9:22")}});
        record->setMediaCondition(Grading::veryGoodPlus);
        record->setSleeveCondition(Grading::good);
        record->setNotes(QStringLiteral("line one\nline two"));
        record->setLocation(QStringLiteral("Shelf 3"));
        record->setPurchasePrice(24.99);
        record->setPurchaseDate(QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC));
        record->setRating(5);
        record->setIsFavorite(true);
        record->setDateAdded(QDateTime::fromMSecsSinceEpoch(1710000000456, Qt::UTC));
        record->setCover(test::encodedImage(1600, 1600, "JPEG"));
        record->setDiscogsReleaseID(1234567);
        record->setMusicBrainzID(QStringLiteral("0b3a6f4e-4c7b-4bd0-9f6a-1c2d3e4f5a6b"));
        record->setSourceURL(QStringLiteral("https://www.discogs.com/release/1234567"));
        return record;
    }
};

} // namespace

TEST_F(StoreTest, InsertThenReopenKeepsEveryField)
{
    QUuid id;
    QByteArray cover, thumbnail, tracklist;
    {
        ModelContext context(path());
        Record *record = context.insert(fullRecord());
        id = record->id();
        cover = *record->coverImageData();
        thumbnail = *record->thumbnailData();
        tracklist = *record->tracklistData();
        // An empty second record checks that unset optional fields come back unset.
        context.insert(std::make_unique<Record>());
        context.save();
    }
    // Counted after the context has closed, through the peer connection.
    EXPECT_EQ(count("SELECT count(*) FROM records"), 2);
    EXPECT_EQ(count("PRAGMA user_version"), Store::kSchemaVersion);
    // The library is left in WAL journal mode.
    EXPECT_EQ(peer().execAndGet("PRAGMA journal_mode").getString(), "wal");

    ModelContext reopened(path());
    ASSERT_EQ(reopened.records().size(), 2);
    const Record *r = reopened.record(id);
    ASSERT_TRUE(r);
    // The full record loads first and the empty one last.
    EXPECT_EQ(reopened.records().front(), r);
    EXPECT_EQ(r->title(), QStringLiteral("Kind of Blue \u00e9\"'"));
    EXPECT_EQ(r->artist(), QStringLiteral("Miles Davis"));
    EXPECT_EQ(r->year(), 1959);
    EXPECT_EQ(r->label(), QStringLiteral("Columbia"));
    EXPECT_EQ(r->catalogNumber(), QStringLiteral("CL 1355"));
    EXPECT_EQ(r->format(), QStringLiteral("Vinyl, LP, Mono"));
    EXPECT_EQ(r->country(), QStringLiteral("US"));
    EXPECT_EQ(r->genres(), (QStringList{QStringLiteral("Jazz"), QStringLiteral("with \"quote\"")}));
    EXPECT_EQ(r->styles(), QStringList{QStringLiteral("Modal")});
    EXPECT_EQ(r->barcode(), QStringLiteral("074646935915"));
    EXPECT_EQ(r->tracklistData(), tracklist);
    EXPECT_EQ(r->mediaConditionRaw(), QStringLiteral("VG+"));
    EXPECT_EQ(r->sleeveConditionRaw(), QStringLiteral("G"));
    EXPECT_EQ(r->notes(), QStringLiteral("line one\nline two"));
    EXPECT_EQ(r->location(), QStringLiteral("Shelf 3"));
    EXPECT_EQ(r->purchasePrice(), 24.99);
    EXPECT_EQ(r->purchaseDate(), QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC));
    EXPECT_EQ(r->rating(), 5);
    EXPECT_TRUE(r->isFavorite());
    EXPECT_EQ(r->dateAdded(), QDateTime::fromMSecsSinceEpoch(1710000000456, Qt::UTC));
    EXPECT_EQ(r->coverImageData(), cover);
    EXPECT_EQ(r->thumbnailData(), thumbnail);
    EXPECT_EQ(r->coverRevision(), 1);
    EXPECT_EQ(r->discogsReleaseID(), 1234567);
    EXPECT_EQ(r->musicBrainzID(), QStringLiteral("0b3a6f4e-4c7b-4bd0-9f6a-1c2d3e4f5a6b"));
    EXPECT_EQ(r->sourceURL(), QStringLiteral("https://www.discogs.com/release/1234567"));

    const Record *empty = reopened.records().back();
    EXPECT_EQ(empty->year(), std::nullopt);
    EXPECT_EQ(empty->tracklistData(), std::nullopt);
    EXPECT_EQ(empty->purchasePrice(), std::nullopt);
    EXPECT_EQ(empty->musicBrainzID(), std::nullopt);
    EXPECT_FALSE(empty->hasCoverImageData());
}

TEST_F(StoreTest, SchemaHasTheStoredPropertiesInOrderWithDefaults)
{
    { ModelContext context(path()); }
    SQLite::Database db = peer();
    SQLite::Statement columns(db, "SELECT name FROM pragma_table_info('records') ORDER BY cid");
    QStringList names;
    while (columns.executeStep())
        names.append(QString::fromStdString(columns.getColumn(0).getString()));
    // The column order is fixed: 27 columns, id at position 0, tracklistData at 11 and sourceURL
    // last.
    EXPECT_EQ(names.size(), 27);
    EXPECT_EQ(names.front(), QStringLiteral("id"));
    EXPECT_EQ(names.at(11), QStringLiteral("tracklistData"));
    EXPECT_EQ(names.back(), QStringLiteral("sourceURL"));
    // A row made from the schema defaults alone loads like a new record.
    db.exec("INSERT INTO records DEFAULT VALUES");
    ModelContext context(path());
    ASSERT_EQ(context.records().size(), 1);
    const Record *r = context.records().front();
    EXPECT_FALSE(r->id().isNull());
    EXPECT_TRUE(r->title().isEmpty());
    EXPECT_TRUE(r->genres().isEmpty());
    EXPECT_EQ(r->rating(), 0);
    // The default date is taken when the row is made, so it lies within the last minute.
    EXPECT_LT(r->dateAdded().secsTo(QDateTime::currentDateTimeUtc()), 60);
}

TEST_F(StoreTest, EditsRemovalsAndCoversAreSaved)
{
    QUuid kept, gone;
    {
        ModelContext context(path());
        kept = context.insert(fullRecord())->id();
        gone = context.insert(fullRecord())->id();
        context.save();
        context.record(kept)->setTitle(QStringLiteral("Edited"));
        // Removing the cover deletes its image rows, and removing the record deletes its images,
        // which leaves record_images empty.
        context.record(kept)->setCover(std::nullopt);
        context.remove(gone);
        context.save();
    }
    EXPECT_EQ(count("SELECT count(*) FROM records"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM record_images"), 0);
    ModelContext reopened(path());
    ASSERT_EQ(reopened.records().size(), 1);
    EXPECT_EQ(reopened.record(kept)->title(), QStringLiteral("Edited"));
    EXPECT_FALSE(reopened.record(kept)->hasCoverImageData());
    // Removing the cover is a second change of cover, and the revision is stored.
    EXPECT_EQ(reopened.record(kept)->coverRevision(), 2);
    EXPECT_EQ(reopened.record(gone), nullptr);
}

TEST_F(StoreTest, FailedSaveLeavesFileAsItWasAndKeepsChanges)
{
    ModelContext context(path());
    Record *first = context.insert(fullRecord());
    context.save();
    // The second of two new records makes the store refuse the write part-way through.
    peer().exec("CREATE TRIGGER refuse BEFORE INSERT ON records WHEN NEW.title = 'boom' "
                "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // Three changes pending together: an edit, an insert that would succeed and an insert the
    // trigger aborts.
    first->setTitle(QStringLiteral("Changed"));
    context.insert(std::make_unique<Record>())->setTitle(QStringLiteral("fine"));
    context.insert(std::make_unique<Record>())->setTitle(QStringLiteral("boom"));
    EXPECT_THROW(context.save(), StoreError);
    EXPECT_TRUE(context.hasChanges());
    // The save is all or nothing: neither the new "fine" row nor the changed title reached the
    // file.
    EXPECT_EQ(count("SELECT count(*) FROM records"), 1);
    EXPECT_EQ(peer().execAndGet("SELECT title FROM records").getString(), "Kind of Blue \u00e9\"'");

    peer().exec("DROP TRIGGER refuse");
    // The same context writes all three kept changes once the trigger is gone.
    context.save();
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(count("SELECT count(*) FROM records"), 3);
    EXPECT_EQ(count("SELECT count(*) FROM records WHERE title = 'Changed'"), 1);
}

TEST_F(StoreTest, OpeningLoadsNoImageBytes)
{
    QUuid id;
    {
        ModelContext context(path());
        id = context.insert(fullRecord())->id();
        context.save();
    }
    ModelContext reopened(path());
    const Record *r = reopened.record(id);
    // Both answers come without reading the image bytes.
    EXPECT_TRUE(r->hasCoverImageData());
    EXPECT_TRUE(r->hasThumbnailData());
    // The bytes were never read at open: once gone from the file, they are gone for us too.
    peer().exec("DELETE FROM record_images WHERE kind = 0");
    EXPECT_EQ(r->coverImageData(), std::nullopt);
    EXPECT_TRUE(r->thumbnailData());
}

TEST_F(StoreTest, RefusesNewerSchemaWithoutTouchingTheFile)
{
    {
        SQLite::Database db(path().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // A version number above the one this build writes.
        db.exec("CREATE TABLE records (id TEXT); PRAGMA user_version = 7");
    }
    const QByteArray before = fileHash(path());
    try {
        ModelContext context(path());
        FAIL() << "opened a newer store";
    } catch (const StoreError &error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("newer version of Vorla")))
            << error.what();
    }
    EXPECT_EQ(fileHash(path()), before);
    // The refusal comes before anything is written; no log file was even created.
    EXPECT_FALSE(QFile::exists(path() + QStringLiteral("-wal")));
}

TEST_F(StoreTest, RefusesDamagedForeignAndFolderPaths)
{
    const QString garbage = dir.filePath(QStringLiteral("garbage.store"));
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    const QString foreign = dir.filePath(QStringLiteral("foreign.store"));
    {
        SQLite::Database db(foreign.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("CREATE TABLE notes (text TEXT)");
    }
    const QString folder = dir.filePath(QStringLiteral("folder.store"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Its parent folders do not exist and must not be created.
    const QString missing = dir.filePath(QStringLiteral("no/such/folder/Vorla.store"));

    const struct { QString path; const char *expected; } cases[] = {
        {garbage, "damaged"},
        {foreign, "not a Vorla library"},
        {folder, "is a folder"},
        {missing, "cannot be opened"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Checked afterwards to show that a refused open neither creates nor removes anything.
        const bool existed = QFileInfo::exists(c.path);
        // Only a regular file has bytes to hash; the folder and the missing path get an empty
        // value.
        const QByteArray before = QFileInfo(c.path).isFile() ? fileHash(c.path) : QByteArray();
        try {
            ModelContext context(c.path);
            ADD_FAILURE() << "opened";
        } catch (const StoreError &error) {
            EXPECT_TRUE(error.message().contains(QLatin1String(c.expected))) << error.what();
            // Every refusal names the path it was given.
            EXPECT_TRUE(error.message().contains(c.path)) << error.what();
        }
        EXPECT_EQ(QFileInfo::exists(c.path), existed);
        if (QFileInfo(c.path).isFile()) {
            EXPECT_EQ(fileHash(c.path), before);
        }
    }
}

// What another program left, and what a library that lost a part of itself, look like. None
// of them is written to: not a table, not the journal mode, not a log or its index beside it.
TEST_F(StoreTest, AFileThatIsNotALibraryIsLeftAsItWasWithItsTrueCause)
{
    // A SQLite file made by another program, optionally in WAL mode, holding whatever `sql`
    // builds.
    auto made = [this](const char *name, const char *sql, bool wal) {
        const QString folder = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("/Vorla.store");
        SQLite::Database db(file.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        if (wal)
            db.exec("PRAGMA journal_mode = WAL");
        db.exec(sql);
        return file;
    };
    // A real library holding one record, which the temporary context saves as it closes, and then
    // altered through a plain connection so that it loses a table or gains or loses a column.
    auto library = [this](const char *name, const char *sql) {
        const QString folder = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("/Vorla.store");
        ModelContext(file).insert(fullRecord());
        SQLite::Database(file.toStdString(), SQLite::OPEN_READWRITE).exec(sql);
        return file;
    };
    const QString foreign = QStringLiteral("belongs to another program: it is not a Vorla library.");
    const struct {
        const char *name;
        QString file;
        QString expected; // after the quoted file name
    } cases[] = {
        {"another program's file", made("other", "CREATE TABLE notes (text TEXT)", false),
            foreign},
        {"another program's file in WAL mode",
            made("other-wal", "CREATE TABLE notes (text TEXT)", true), foreign},
        {"negative version",
            made("negative", "CREATE TABLE notes (text TEXT); PRAGMA user_version = -3", true),
            foreign},
        {"negative version, no tables", made("negative-empty", "PRAGMA user_version = -1", false),
            foreign},
        {"a version of ours, none of our tables",
            made("ours-version", "CREATE TABLE t (x); PRAGMA user_version = 2", false), foreign},
        {"a newer version, none of our tables",
            made("newer", "CREATE TABLE t (x); PRAGMA user_version = 9", false), foreign},
        {"missing table", library("no-images", "DROP TABLE record_images"),
            QString::fromUtf8("is damaged: its table \u201crecord_images\u201d is missing.")},
        {"missing column", library("no-notes", "ALTER TABLE records DROP COLUMN notes"),
            QString::fromUtf8("is damaged: its table \u201crecords\u201d has no column "
                              "\u201cnotes\u201d.")},
        {"unknown column", library("extra", "ALTER TABLE records ADD COLUMN extra TEXT"),
            QString::fromUtf8("is damaged: its table \u201crecords\u201d has a column Vorla "
                              "doesn\u2019t know, \u201cextra\u201d.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QDir folder = QFileInfo(c.file).absoluteDir();
        // The listing shows that no log or index was created beside the file; the hash shows that
        // the file itself is unchanged.
        const QStringList filesBefore = folder.entryList(QDir::Files);
        const QByteArray before = fileHash(c.file);
        try {
            ModelContext context(c.file);
            ADD_FAILURE() << "opened";
        } catch (const StoreError &error) {
            EXPECT_EQ(error.message(),
                QString::fromUtf8("The library file \u201c%1\u201d ").arg(c.file) + c.expected);
        }
        EXPECT_EQ(fileHash(c.file), before);
        EXPECT_EQ(folder.entryList(QDir::Files), filesBefore);
    }
}

// Another program stopped while its last change was still in the log beside its file.
TEST_F(StoreTest, AForeignFileWithALogIsReadWithoutWritingEitherOrIndexingTheLog)
{
    const QString file = dir.filePath(QStringLiteral("Crashed.store"));
    {
        const QString original = dir.filePath(QStringLiteral("original.db"));
        SQLite::Database db(original.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // With checkpoints turned off, the table and the version are written only to the log.
        db.exec("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0");
        db.exec("CREATE TABLE notes (text TEXT); PRAGMA user_version = -7");
        // Copied while the connection is still open, so the copy looks like a crash: the file and
        // its log, with no index.
        ASSERT_TRUE(QFile::copy(original, file));
        ASSERT_TRUE(QFile::copy(original + QStringLiteral("-wal"), file + QStringLiteral("-wal")));
    }
    const QByteArray before = fileHash(file);
    const QByteArray log = fileHash(file + QStringLiteral("-wal"));
    try {
        ModelContext context(file);
        FAIL() << "opened";
    } catch (const StoreError &error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("belongs to another program")))
            << error.what();
    }
    EXPECT_EQ(fileHash(file), before);
    EXPECT_EQ(fileHash(file + QStringLiteral("-wal")), log);
    // Reading the log must not create its index beside it.
    EXPECT_FALSE(QFile::exists(file + QStringLiteral("-shm")));
}

TEST_F(StoreTest, AFileThatCannotBeReadSaysSo)
{
    const QString library = dir.filePath(QStringLiteral("locked/Vorla.store"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("locked"))));
    // The temporary context saves the record when it closes.
    ModelContext(library).insert(fullRecord());
    const QString sealed = dir.filePath(QStringLiteral("sealed"));
    ASSERT_TRUE(QDir().mkpath(sealed));
    ASSERT_TRUE(QFile::copy(library, sealed + QStringLiteral("/Vorla.store")));
    const QByteArray before = fileHash(library);

    // No permission on the file at all, and, for the second case, none on the folder that holds
    // the copy.
    ASSERT_TRUE(QFile::setPermissions(library, QFileDevice::Permissions()));
    ASSERT_TRUE(QFile::setPermissions(sealed, QFileDevice::Permissions()));
    // Gives the permissions back however the test ends, so that the temporary folder can be
    // removed.
    const auto restore = qScopeGuard([&] {
        QFile::setPermissions(library, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile::setPermissions(sealed, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                | QFileDevice::ExeOwner);
    });
    const test::WithoutFileOverride asAnyUser;
    for (const QString &file : {library, sealed + QStringLiteral("/Vorla.store")}) {
        SCOPED_TRACE(file.toStdString());
        try {
            ModelContext context(file);
            ADD_FAILURE() << "opened";
        } catch (const StoreError &error) {
            EXPECT_EQ(error.message(),
                QString::fromUtf8(
                    "The library file \u201c%1\u201d cannot be read (Permission denied).")
                    .arg(file));
        }
    }
    // No log or index was created beside the unreadable file.
    EXPECT_EQ(QDir(QFileInfo(library).absolutePath()).entryList(QDir::Files),
        QStringList{QStringLiteral("Vorla.store")});
    // Read permission is restored only so that the file can be hashed.
    QFile::setPermissions(library, QFileDevice::ReadOwner);
    EXPECT_EQ(fileHash(library), before);
}

// A pipe in the library's place would keep the start waiting for a writer for good.
TEST_F(StoreTest, APipeInTheLibrarysPlaceIsRefusedWithoutWaiting)
{
    const test::Fifo fifo(dir.filePath(QStringLiteral("Vorla.store")));
    // Opening a FIFO blocks until a writer comes; finishesWithin fails the test instead of letting
    // it hang.
    test::finishesWithin(fifo, [&] {
        try {
            Store store(fifo.path());
            ADD_FAILURE() << "opened";
        } catch (const StoreError &error) {
            EXPECT_EQ(error.message(),
                QString::fromUtf8("\u201c%1\u201d is not a library file.").arg(fifo.path()));
        }
    });
}

TEST_F(StoreTest, EditsReachTheFileByAutosaveQuitAndClose)
{
    ModelContext context(path());
    Record *record = context.insert(std::make_unique<Record>());
    context.save();

    record->setNotes(QStringLiteral("timer"));
    // Only the autosave timer writes this edit; the wait allows five of its delays while events
    // are processed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return count("SELECT count(*) FROM records WHERE notes = 'timer'") == 1; },
                                ModelContext::kAutosaveDelayMs * 5));

    record->setNotes(QStringLiteral("quit"));
    // Sends the application's aboutToQuit directly; the save happens inside that call, since the
    // file is checked right after it with no wait.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit",
                                          Qt::DirectConnection));
    EXPECT_EQ(count("SELECT count(*) FROM records WHERE notes = 'quit'"), 1);
    EXPECT_FALSE(context.hasChanges());
}

TEST_F(StoreTest, ClosingSavesPendingChanges)
{
    {
        ModelContext context(path());
        context.insert(std::make_unique<Record>())->setTitle(QStringLiteral("unsaved"));
    }
    // The context saved the pending insert as it was destroyed.
    EXPECT_EQ(count("SELECT count(*) FROM records WHERE title = 'unsaved'"), 1);
}

TEST_F(StoreTest, TracklistStaysInTheFileUntilRead)
{
    QUuid id;
    QByteArray tracklist;
    {
        ModelContext context(path());
        Record *record = context.insert(fullRecord());
        id = record->id();
        tracklist = *record->tracklistData();
        context.save();
    }
    {
        ModelContext reopened(path());
        Record *record = reopened.record(id);
        // Known without the tracklist bytes having been read.
        EXPECT_TRUE(record->hasTracklistData());
        // Saving another edit keeps the tracklist it never read.
        record->setNotes(QStringLiteral("edited"));
        reopened.save();
        // The tracklist is still read from the file after the save that never touched it.
        EXPECT_EQ(record->tracklistData(), tracklist);
        EXPECT_EQ(record->tracks().size(), 1);
    }
    EXPECT_EQ(count("SELECT count(*) FROM records WHERE tracklistData IS NOT NULL AND notes = 'edited'"), 1);
}

// Every save of a record loaded from the file reads its tracklist; a read left open kept
// the log from ever being checkpointed and locked out this connection's writes once another
// one had written.
TEST_F(StoreTest, SavesOfALoadedRecordCloseTheirReads)
{
    QUuid id;
    {
        ModelContext context(path());
        id = context.insert(std::make_unique<Record>())->id();
        context.save();
    }
    ModelContext context(path());
    Record *record = context.record(id);
    ASSERT_TRUE(record);
    // 2000 saves of over 10,000 characters each would make a log of many megabytes if it were
    // never checkpointed; the size limit below shows that checkpoints happen.
    for (int i = 0; i < 2000; ++i) {
        record->setNotes(QString(10000, QChar(u'a' + i % 26)) + QString::number(i));
        context.save();
    }
    EXPECT_LT(QFileInfo(path() + QStringLiteral("-wal")).size(), 8'000'000);

    // A write from another connection: this context's next save must still get the write lock.
    peer().exec("INSERT INTO records (title) VALUES ('from another connection')");
    record->setNotes(QStringLiteral("after the other write"));
    EXPECT_NO_THROW(context.save());
    EXPECT_EQ(count("SELECT count(*) FROM records WHERE notes = 'after the other write'"), 1);
    // Images and tracklists are read through the same statements.
    EXPECT_EQ(record->coverImageData(), std::nullopt);
    record->setTitle(QStringLiteral("again"));
    EXPECT_NO_THROW(context.save());
}

TEST_F(StoreTest, ANewLibraryIsPrivateToItsOwner)
{
    ModelContext context(path());
    context.insert(std::make_unique<Record>())->setNotes(QStringLiteral("paid too much"));
    context.save();
    for (const QString &file : {path(), path() + QStringLiteral("-wal")}) {
        SCOPED_TRACE(file.toStdString());
        // Only the owner may read and write; ReadUser and WriteUser are the same bits for the
        // current user.
        EXPECT_EQ(QFileInfo(file).permissions(),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                | QFileDevice::WriteUser);
    }
}

TEST_F(StoreTest, AFullDiskIsNamedAndLosesNoEdit)
{
    // A tmpfs of 256 KiB; the test is skipped where none can be mounted.
    test::SmallFileSystem disk("256k");
    if (!disk.valid())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    const QString file = disk.filePath(QStringLiteral("Vorla.store"));
    ModelContext context(file);
    Record *record = context.insert(std::make_unique<Record>());
    record->setTitle(QStringLiteral("kept"));
    context.save();
    // Fills the disk with a file named "filler", removed by that name further down.
    disk.fill();
    // 300,000 characters cannot fit on 256 KiB.
    record->setNotes(QString(300000, u'n'));
    try {
        context.save();
        FAIL() << "saved onto a full disk";
    } catch (const StoreError &error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("No space left on device")))
            << error.what();
    }
    // The reason is kept in saveError after the exception.
    EXPECT_EQ(context.saveError().contains(QStringLiteral("No space left on device")), true);
    EXPECT_TRUE(context.hasChanges());

    // Space again: the edit that failed is written by the next save.
    QFile::remove(disk.filePath(QStringLiteral("filler")));
    record->setNotes(QStringLiteral("short"));
    EXPECT_NO_THROW(context.save());
    // A successful save clears the earlier error.
    EXPECT_TRUE(context.saveError().isEmpty());
    EXPECT_EQ(SQLite::Database(file.toStdString(), SQLite::OPEN_READONLY)
                  .execAndGet("SELECT notes FROM records WHERE title = 'kept'")
                  .getString(),
        "short");
}

TEST_F(StoreTest, ALibraryThatCannotBeOpenedForADiskReasonIsNotCalledDamaged)
{
    test::SmallFileSystem disk("64k");
    if (!disk.valid())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    disk.fill();
    try {
        ModelContext context(disk.filePath(QStringLiteral("Vorla.store")));
        FAIL() << "created a library on a full disk";
    } catch (const StoreError &error) {
        // A disk reason must not be taken for damage to the library.
        EXPECT_FALSE(error.message().contains(QStringLiteral("damaged"))) << error.what();
        EXPECT_TRUE(error.message().contains(QStringLiteral("No space left on device")))
            << error.what();
    }
}

TEST_F(StoreTest, AReadOnlyLibraryOpensAndRefusesToSave)
{
    test::SmallFileSystem disk("1m");
    if (!disk.valid())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    const QString file = disk.filePath(QStringLiteral("Vorla.store"));
    QUuid id;
    {
        ModelContext context(file);
        Record *record = context.insert(std::make_unique<Record>());
        record->setTitle(QStringLiteral("on a read-only disk"));
        record->setTracks({Track{QUuid::createUuid(), QStringLiteral("A1"),
            QStringLiteral("Side"), QStringLiteral("1:00")}});
        // The record is saved when the context closes at the end of this block.
        id = record->id();
    }
    // Remounted read-only, so that no write can succeed.
    ASSERT_TRUE(disk.makeReadOnly());
    ModelContext context(file);
    EXPECT_TRUE(context.isReadOnly());
    Record *record = context.record(id);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->title(), QStringLiteral("on a read-only disk"));
    EXPECT_EQ(record->tracks().size(), 1);
    record->setTitle(QStringLiteral("changed"));
    try {
        context.save();
        FAIL() << "saved a read-only library";
    } catch (const StoreError &error) {
        // A read-only disk gives no reason in parentheses, unlike a full one.
        EXPECT_EQ(error.message(), QStringLiteral("This library is read-only: changes can't be saved."));
    }
    EXPECT_TRUE(context.hasChanges());
    // Discarded so that closing the context does not try the save again.
    context.discardChanges();
}

// A crash leaves the log beside the library; a copy of the two files, or a disk mounted
// read-only afterwards, has no index of the log, and none can be made in a folder that
// cannot be written. The library still opens, read-only and with what the log holds.
TEST_F(StoreTest, ALogWithoutItsIndexInAReadOnlyFolderIsReadWithTheLog)
{
    test::SmallFileSystem disk("4m");
    if (!disk.valid())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    const QString file = disk.filePath(QStringLiteral("Vorla.store"));
    const QString crashed = disk.filePath(QStringLiteral("Crashed.store"));
    const QUuid id = libraryAndCrashedCopy(file, crashed, QStringLiteral("only in the log"));
    // Asserted before the remount: the copy has a log but no index of it.
    ASSERT_FALSE(QFile::exists(crashed + QStringLiteral("-shm")));
    const QByteArray log = fileHash(crashed + QStringLiteral("-wal"));
    ASSERT_TRUE(disk.makeReadOnly());

    ModelContext context(crashed);
    EXPECT_TRUE(context.isReadOnly());
    Record *record = context.record(id);
    ASSERT_TRUE(record);
    // This title exists only in the log, so it shows that the log was read.
    EXPECT_EQ(record->title(), QStringLiteral("only in the log"));
    EXPECT_EQ(record->tracks().size(), 1);
    EXPECT_TRUE(record->coverImageData().has_value());
    expectSaveRefused(
        context, record, QStringLiteral("This library is read-only: changes can't be saved."));
    // Reading on the read-only disk left the log as it was.
    EXPECT_EQ(fileHash(crashed + QStringLiteral("-wal")), log);
}

// A disk with no byte left cannot take the log's index or the log: the library opens
// read-only, after a clean close and after a crash, and says why.
TEST_F(StoreTest, ALibraryOnAFullDiskOpensReadOnlyAndSaysWhy)
{
    test::SmallFileSystem disk("4m");
    if (!disk.valid())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    const QString file = disk.filePath(QStringLiteral("Vorla.store"));
    const QString crashed = disk.filePath(QStringLiteral("Crashed.store"));
    const QUuid id = libraryAndCrashedCopy(file, crashed, QStringLiteral("seen on a full disk"));
    // The original was closed cleanly, so it has no log; the crashed copy has one.
    ASSERT_FALSE(QFile::exists(file + QStringLiteral("-wal")));
    disk.fill();

    for (const QString &library : { file, crashed }) {
        SCOPED_TRACE(library.toStdString());
        const QByteArray before = fileHash(library);
        ModelContext context(library);
        EXPECT_TRUE(context.isReadOnly());
        Record *record = context.record(id);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->title(), QStringLiteral("seen on a full disk"));
        EXPECT_EQ(record->tracks().size(), 1);
        expectSaveRefused(context, record,
            QStringLiteral(
                "This library is read-only: changes can't be saved (No space left on device)."));
        // Opening read-only on the full disk wrote nothing to either library.
        EXPECT_EQ(fileHash(library), before);
    }

    // With space again it opens for writing as before.
    QFile::remove(disk.filePath(QStringLiteral("filler")));
    ModelContext context(crashed);
    // The crashed copy opens for writing again and saves.
    EXPECT_FALSE(context.isReadOnly());
    ASSERT_TRUE(context.record(id));
    context.record(id)->setNotes(QStringLiteral("written"));
    EXPECT_NO_THROW(context.save());
}

TEST_F(StoreTest, ALargeDeletionIsListedAtOnceAndPurgedAfterwards)
{
    QList<QUuid> ids;
    ModelContext context(path());
    for (int i = 0; i < 100; ++i) {
        Record *record = context.insert(std::make_unique<Record>());
        record->setTitle(QStringLiteral("R%1").arg(i));
        // Each record gets a cover, which adds a cover row and a thumbnail row.
        record->setCover(test::encodedImage(64, 64, "JPEG"));
        ids.append(record->id());
    }
    context.save();
    const QList<QUuid> gone = ids.mid(0, 80);
    context.remove(gone);
    context.save();
    // Saved as gone in one small write: every other connection already loads without them.
    EXPECT_EQ(count("SELECT count(*) FROM removed_records"), 80);
    {
        ModelContext other(path());
        EXPECT_EQ(other.records().size(), 20);
        EXPECT_EQ(other.record(gone.first()), nullptr);
        ASSERT_TRUE(other.record(ids.last()));
        // A record that was kept still has its image.
        EXPECT_TRUE(other.record(ids.last())->coverImageData());
    }
    // Then the rows and their images leave the file while the window goes on.
    ASSERT_TRUE(QTest::qWaitFor([this] { return count("SELECT count(*) FROM records") == 20; }, 10000));
    EXPECT_EQ(count("SELECT count(*) FROM removed_records"), 0);
    // The 20 records that remain keep a cover and a thumbnail each.
    EXPECT_EQ(count("SELECT count(*) FROM record_images"), 40);
    EXPECT_EQ(context.records().size(), 20);
}

TEST_F(StoreTest, ListedRowsStayOutOfLoadsUntilAStartFinishesPurgingThem)
{
    {
        ModelContext context(path());
        for (int i = 0; i < 70; ++i)
            context.insert(std::make_unique<Record>())->setTitle(QStringLiteral("R%1").arg(i));
        context.save();
        QList<QUuid> all;
        for (const Record *record : context.records())
            all.append(record->id());
        context.remove(all);
        context.save();
        // As if the window were closed before any purge ran: the list survives in the file.
        peer().exec("CREATE TRIGGER hold BEFORE DELETE ON records BEGIN SELECT RAISE(ABORT, 'held'); END");
    }
    EXPECT_EQ(count("SELECT count(*) FROM records"), 70);
    EXPECT_EQ(count("SELECT count(*) FROM removed_records"), 70);
    peer().exec("DROP TRIGGER hold");
    ModelContext reopened(path());
    // Listed ids are left out of the load even though their rows are still in the file.
    EXPECT_TRUE(reopened.records().isEmpty());
    // Opening the library finishes the purge while events are processed.
    ASSERT_TRUE(QTest::qWaitFor([this] { return count("SELECT count(*) FROM records") == 0; }, 10000));
    EXPECT_EQ(count("SELECT count(*) FROM removed_records"), 0);
}

TEST_F(StoreTest, ALibraryOfTheFirstFormatIsMigratedKeepingEveryRecord)
{
    QUuid id;
    {
        ModelContext context(path());
        Record *record = context.insert(std::make_unique<Record>());
        record->setTitle(QStringLiteral("Before the list of removed rows"));
        record->setCover(test::encodedImage(64, 64, "JPEG"));
        id = record->id();
    }
    {
        SQLite::Database db = peer();
        // Drops the newer table and sets version 1, so the file looks like the first format.
        db.exec("DROP TABLE removed_records; PRAGMA user_version = 1");
    }
    ModelContext context(path());
    // Opening migrates the file to the current version, with an empty list of removed rows.
    EXPECT_EQ(count("PRAGMA user_version"), Store::kSchemaVersion);
    EXPECT_EQ(count("SELECT count(*) FROM removed_records"), 0);
    ASSERT_TRUE(context.record(id));
    EXPECT_EQ(context.record(id)->title(), QStringLiteral("Before the list of removed rows"));
    EXPECT_TRUE(context.record(id)->coverImageData());
    context.remove(id);
    context.save();
    // A single removal on the migrated library leaves neither the row nor its images after the
    // save.
    EXPECT_EQ(count("SELECT count(*) FROM records"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM record_images"), 0);
}

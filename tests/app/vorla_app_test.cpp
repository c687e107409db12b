// The windowed application started as a real process on the offscreen platform.
#include "app/vorla_app.h"

#include "models/model_context.h"
#include "app/vorla_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vorla;
using vorla::test::runVorla;

namespace {

// Fixture for tests that start vorla as a real process; every path a test gives or inspects lives
// under the fixture's own temporary folder.
class VorlaAppTest : public testing::Test
{
protected:
    // runVorla inserts these variables after its own, so this config and data folder replace those
    // of its throw-away home and stay open to inspection after the run.
    QHash<QString, QString> windowed(const QString &store)
    {
        return {
            { QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen") },
            { QStringLiteral("VORLA_STORE"), store },
            { QStringLiteral("VORLA_SNAPSHOT"), dir.filePath(QStringLiteral("shot.png")) },
            { QStringLiteral("VORLA_SNAPSHOT_DELAY"), QStringLiteral("0.2") },
            { QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")) },
            { QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")) },
        };
    }
    // Reopens the store in the test process once the run has ended, so the count is what the run
    // left on disk.
    qsizetype storedRecords(const QString &store)
    {
        ModelContext context(store);
        return context.records().size();
    }

    // Removed, with everything the runs wrote into it, when the fixture is destroyed.
    QTemporaryDir dir;
};

} // namespace

TEST_F(VorlaAppTest, SnapshotOfTheSeededMainWindow)
{
    const QString store = dir.filePath(QStringLiteral("v.store"));
    auto variables = windowed(store);
    variables.insert(QStringLiteral("VORLA_SEED_DEMO"), QStringLiteral("1"));
    const auto run = runVorla(variables);
    EXPECT_EQ(run.exitStatus, 0) << run.standardError.toStdString();
    const QString shot = dir.filePath(QStringLiteral("shot.png"));
    // Standard output is exactly one line naming the snapshot written.
    EXPECT_EQ(run.lines, QStringList { QStringLiteral("Wrote ") + shot });
    EXPECT_EQ(QImage(shot).size(), QSize(1200, 780));
    // A second snapshot name would mean more than one picture was taken.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("shot-1.png"))));
    // VORLA_SEED_DEMO set to "1" into a new store leaves 8 records.
    EXPECT_EQ(storedRecords(store), 8);

    // Seeding happens only into an empty library.
    runVorla(variables);
    EXPECT_EQ(storedRecords(store), 8);
}

TEST_F(VorlaAppTest, OnlyExactlyOneSeedsDemoRecords)
{
    // Each value is close to "1" without being it: a word, a leading zero, a leading space, an
    // empty string.
    for (const char *value : { "true", "01", " 1", "" }) {
        SCOPED_TRACE(value);
        // A store per value, so one loop pass never counts records another left.
        const QString store = dir.filePath(QStringLiteral("seed-%1.store").arg(qHash(value)));
        auto variables = windowed(store);
        variables.insert(QStringLiteral("VORLA_SEED_DEMO"), QString::fromLatin1(value));
        const auto run = runVorla(variables);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(storedRecords(store), 0);
    }
}

TEST_F(VorlaAppTest, AnUnopenableStoreStopsWithTheFatalMessage)
{
    QFile damaged(dir.filePath(QStringLiteral("damaged.store")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // 4096 'x' bytes, so the file exists and has content but is not a store.
    const QByteArray garbage(4096, 'x');
    damaged.write(garbage);
    damaged.close();
    // A folder under a store's name is the second kind of path that cannot be opened.
    QDir().mkpath(dir.filePath(QStringLiteral("folder.store")));

    for (const QString &store :
        { damaged.fileName(), dir.filePath(QStringLiteral("folder.store")) }) {
        SCOPED_TRACE(store.toStdString());
        const auto run = runVorla(windowed(store));
        EXPECT_EQ(run.exitStatus, 1);
        // Nothing reaches standard output: the run stops before any windowed work.
        EXPECT_TRUE(run.lines.isEmpty());
        const QByteArray prefix = "Could not open the Vorla library: ";
        QByteArray message;
        // Keeps the last standard error line that starts with the prefix; an empty result fails
        // the check below.
        for (const QByteArray &line : run.standardError.split('\n')) {
            if (line.startsWith(prefix))
                message = line;
        }
        // Longer than the prefix means a reason follows the colon.
        EXPECT_GT(message.size(), prefix.size()) << run.standardError.toStdString();
    }
    // The damaged file is reported, never altered.
    ASSERT_TRUE(damaged.open(QIODevice::ReadOnly));
    EXPECT_EQ(damaged.readAll(), garbage);
}

TEST_F(VorlaAppTest, ADiagnosticCommandOpensNoStore)
{
    QFile damaged(dir.filePath(QStringLiteral("damaged.store")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray(512, 'x'));
    damaged.close();
    // Without windowed(), no offscreen platform or snapshot is set; only the store and the CSV
    // command are given, and the exit status is left unchecked.
    const auto run = runVorla({
        { QStringLiteral("VORLA_STORE"), damaged.fileName() },
        { QStringLiteral("VORLA_CSV_ROUNDTRIP"), dir.filePath(QStringLiteral("missing.csv")) },
    });
    EXPECT_FALSE(run.standardError.contains("Could not open the Vorla library"));
    // The fatal store message must appear on neither stream, so the damaged store is never opened.
    EXPECT_FALSE(run.lines.join(u'\n').contains(u"Could not open the Vorla library"));
}

TEST_F(VorlaAppTest, StoreLocationFromTheEnvironment)
{
    // An empty VORLA_STORE means the default location inside the data folder.
    const auto run = runVorla(windowed(QString()));
    EXPECT_EQ(run.exitStatus, 0) << run.standardError.toStdString();
    // Default location: Vorla/Vorla.store inside XDG_DATA_HOME.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("data/Vorla/Vorla.store"))));

    // An explicit file creates no "Vorla" folder.
    QTemporaryDir other;
    auto variables = windowed(other.filePath(QStringLiteral("mine.store")));
    // The data folder moves into the new folder too, so the check below looks where the first run
    // wrote nothing.
    variables.insert(QStringLiteral("XDG_DATA_HOME"), other.filePath(QStringLiteral("data")));
    EXPECT_EQ(runVorla(variables).exitStatus, 0);
    EXPECT_TRUE(QFileInfo::exists(other.filePath(QStringLiteral("mine.store"))));
    EXPECT_FALSE(QFileInfo::exists(other.filePath(QStringLiteral("data/Vorla"))));
}

TEST_F(VorlaAppTest, TheListActionIsRemembered)
{
    auto variables = windowed(dir.filePath(QStringLiteral("v.store")));
    variables.insert(QStringLiteral("VORLA_SNAPSHOT_ACTION"), QStringLiteral("list"));
    EXPECT_EQ(runVorla(variables).exitStatus, 0);
    QSettings settings(
        dir.filePath(QStringLiteral("config/Vorla/Vorla.conf")), QSettings::IniFormat);
    // viewMode is read from the INI file the run wrote under XDG_CONFIG_HOME.
    EXPECT_EQ(settings.value(QStringLiteral("viewMode")).toString(), QStringLiteral("list"));
}

// Notes, prices, the covers looked up and the settings are their owner's alone, also where an
// earlier build made them readable by others; its cache, kept one "Vorla" too deep, moves.
TEST_F(VorlaAppTest, VorlasFoldersAndFilesAreItsOwnersAlone)
{
    auto path = [this](const char *relative) { return dir.filePath(QString::fromUtf8(relative)); };
    // lstat reports the path itself even if it is a symlink; the mask keeps permission and setuid,
    // setgid and sticky bits, and -1 for a missing path fails any expected mode.
    auto modeOf = [](const QString &file) {
        struct stat status = {};
        return ::lstat(QFile::encodeName(file).constData(), &status) == 0
            ? int(status.st_mode & 07777)
            : -1;
    };
    ASSERT_TRUE(QDir().mkpath(path("config/Vorla")));
    // The cache starts nested as cache/Vorla/Vorla, holding one entry under http/data8.
    ASSERT_TRUE(QDir().mkpath(path("cache/Vorla/Vorla/http/data8")));
    {
        QFile settings(path("config/Vorla/Vorla.conf"));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        // An existing key the run must keep when it writes its own setting.
        settings.write("[General]\nsortKey=title\n");
        QFile entry(path("cache/Vorla/Vorla/http/data8/entry.d"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("cover");
    }
    // Opens the folders to others and the settings file to reading, so the run must tighten them.
    for (const char *wide : {"config/Vorla", "cache/Vorla", "cache/Vorla/Vorla/http"})
        ASSERT_EQ(::chmod(QFile::encodeName(path(wide)).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path("config/Vorla/Vorla.conf")).constData(), 0644), 0);

    auto variables = windowed(QString());
    // Points the run at the cache prepared above rather than the one runVorla would set.
    variables.insert(QStringLiteral("XDG_CACHE_HOME"), path("cache"));
    variables.insert(QStringLiteral("VORLA_SNAPSHOT_ACTION"), QStringLiteral("list"));
    const auto run = runVorla(variables);
    EXPECT_EQ(run.exitStatus, 0) << run.standardError.toStdString();

    // Every folder must end at 0700 and every file at 0600.
    const struct {
        const char *path;
        int mode;
    } expected[] = {
        {"config/Vorla", 0700},
        {"config/Vorla/Vorla.conf", 0600},
        {"data/Vorla", 0700},
        {"data/Vorla/Vorla.store", 0600},
        {"cache/Vorla", 0700},
        {"cache/Vorla/http", 0700},
    };
    for (const auto &e : expected) {
        SCOPED_TRACE(e.path);
        EXPECT_EQ(modeOf(path(e.path)), e.mode);
    }
    // Rewritten by the settings, in place and still private, keeping what was there.
    QSettings settings(path("config/Vorla/Vorla.conf"), QSettings::IniFormat);
    EXPECT_EQ(settings.value(QStringLiteral("viewMode")).toString(), QStringLiteral("list"));
    EXPECT_EQ(settings.value(QStringLiteral("sortKey")).toString(), QStringLiteral("title"));
    // The cache entry now sits one Vorla level higher, under cache/Vorla/http.
    EXPECT_TRUE(QFileInfo::exists(path("cache/Vorla/http/data8/entry.d")));
    EXPECT_FALSE(QFileInfo::exists(path("cache/Vorla/Vorla")));
}

TEST(VorlaApp, FatalMessageText)
{
    // The text is this fixed prefix followed by the given reason, the same prefix the
    // unopenable-store test searches standard error for.
    EXPECT_EQ(VorlaApp::fatalStoreMessage(QStringLiteral("disk I/O error")),
        QStringLiteral("Could not open the Vorla library: disk I/O error"));
}

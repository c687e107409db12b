// One Vorla per library, checked with the second (and third) Vorla started as real processes.
#include "app/single_instance.h"

#include "app/vorla_process.h"

#include "models/model_context.h"
#include "models/record.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace vorla;
using vorla::test::readFile;
using vorla::test::writeFile;

namespace {

QProcessEnvironment windowedEnvironment(const QTemporaryDir &dir, const QString &store)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &key : environment.keys()) {
        if (key.startsWith(u"VORLA_"))
            environment.remove(key);
    }
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("VORLA_STORE"), store);
    environment.insert(QStringLiteral("HOME"), dir.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    return environment;
}

// Runs vorla while this process's event loop keeps going, so a SingleInstance here answers.
struct Finished
{
    int status = -1;
    QByteArray output;
    QByteArray errors;
};

Finished runAlongside(const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(QStringLiteral(VORLA_BINARY), {});
    if (!finished.wait(60000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "vorla did not finish";
        return {};
    }
    return { process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError() };
}

// A run that photographs its window and quits, so a Vorla that wrongly opens a library
// ends with "Wrote …" instead of staying up.
QProcessEnvironment snapshotEnvironment(
    const QTemporaryDir &dir, const QString &store, const QString &delay = QStringLiteral("0.2"))
{
    QProcessEnvironment environment = windowedEnvironment(dir, store);
    environment.insert(QStringLiteral("VORLA_SNAPSHOT"), dir.filePath(QStringLiteral("shot.png")));
    environment.insert(QStringLiteral("VORLA_SNAPSHOT_DELAY"), delay);
    return environment;
}

// A library with one record in it, closed again.
void makeLibrary(const QString &store)
{
    ModelContext context(store);
    context.insert(std::make_unique<Record>())->setTitle(QStringLiteral("Tago Mago"));
}

} // namespace

TEST(SingleInstance, ASecondVorlaShowsTheFirstWindowAndLeaves)
{
    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("Vorla.store"));
    SingleInstance first(store);
    ASSERT_EQ(first.claim(), SingleInstance::Claim::owner);
    QSignalSpy shown(&first, &SingleInstance::activationRequested);

    const Finished second = runAlongside(windowedEnvironment(dir, store));
    EXPECT_EQ(second.status, 0) << second.errors.toStdString();
    EXPECT_EQ(shown.count(), 1);
    EXPECT_TRUE(second.output.isEmpty()) << second.output.toStdString();
    // It opened neither the library nor a window: the file the first made for the library
    // is as the first left it.
    EXPECT_EQ(QFileInfo(store).size(), 0);
    EXPECT_FALSE(QFileInfo::exists(store + QStringLiteral("-wal")));
}

TEST(SingleInstance, AnOwnerThatDoesNotAnswerIsNamed)
{
    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("Vorla.store"));
    QLockFile lock(store + QStringLiteral(".lock"));
    ASSERT_TRUE(lock.tryLock(0));

    const test::VorlaRun second = test::runVorla({
        { QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen") },
        { QStringLiteral("VORLA_STORE"), store },
    });
    EXPECT_EQ(second.exitStatus, 1);
    EXPECT_EQ(QString::fromLocal8Bit(second.standardError).trimmed(),
        QStringLiteral("The Vorla library \u201c%1\u201d is in use by another Vorla (process %2).")
            .arg(store)
            .arg(QCoreApplication::applicationPid()));
    EXPECT_FALSE(QFileInfo::exists(store));

    // The diagnostic commands write no library and take no lock.
    const QString csv = dir.filePath(QStringLiteral("in.csv"));
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Artist,Title\nCan,Tago Mago\n");
    file.close();
    const test::VorlaRun command = test::runVorla({
        { QStringLiteral("VORLA_STORE"), store },
        { QStringLiteral("VORLA_CSV_ROUNDTRIP"), csv },
    });
    EXPECT_EQ(command.exitStatus, 0);
    EXPECT_EQ(command.lines.size(), 1);
}

TEST(SingleInstance, ALockLeftByAKilledVorlaIsTakenOver)
{
    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("Vorla.store"));
    QProcessEnvironment environment = windowedEnvironment(dir, store);

    // A first Vorla that stays up, killed once it holds the library.
    QProcess crashed;
    QProcessEnvironment longRun = environment;
    longRun.insert(QStringLiteral("VORLA_SNAPSHOT"), dir.filePath(QStringLiteral("never.png")));
    longRun.insert(QStringLiteral("VORLA_SNAPSHOT_DELAY"), QStringLiteral("600"));
    crashed.setProcessEnvironment(longRun);
    crashed.start(QStringLiteral(VORLA_BINARY), {});
    ASSERT_TRUE(crashed.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(store); }, 60000));
    ::kill(pid_t(crashed.processId()), SIGKILL);
    crashed.waitForFinished();
    ASSERT_TRUE(QFileInfo::exists(store + QStringLiteral(".lock")));

    // Other libraries are not in the way either.
    SingleInstance elsewhere(dir.filePath(QStringLiteral("Other.store")));
    ASSERT_EQ(elsewhere.claim(), SingleInstance::Claim::owner);

    environment.insert(QStringLiteral("VORLA_SNAPSHOT"), dir.filePath(QStringLiteral("shot.png")));
    environment.insert(QStringLiteral("VORLA_SNAPSHOT_DELAY"), QStringLiteral("0.2"));
    const Finished next = runAlongside(environment);
    EXPECT_EQ(next.status, 0) << next.errors.toStdString();
    EXPECT_TRUE(next.output.startsWith("Wrote ")) << next.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(store + QStringLiteral(".lock")));
}

// The lock and the socket belong to the file, not to the way its path is written: a link
// to the library, a hard link to it or a linked folder reach the Vorla that has it.
TEST(SingleInstance, EverySpellingOfALibraryReachesTheVorlaThatHasIt)
{
    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("Vorla.store"));
    makeLibrary(store);
    ASSERT_TRUE(QFile::link(store, dir.filePath(QStringLiteral("link.store"))));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("link.store")),
        dir.filePath(QStringLiteral("link-to-link.store"))));
    ASSERT_EQ(::link(QFile::encodeName(store).constData(),
                  QFile::encodeName(dir.filePath(QStringLiteral("hard.store"))).constData()),
        0);
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("elsewhere"))));
    ASSERT_TRUE(QFile::link(dir.path(), dir.filePath(QStringLiteral("elsewhere/folder"))));
    ASSERT_EQ(
        ::link(QFile::encodeName(store).constData(),
            QFile::encodeName(dir.filePath(QStringLiteral("elsewhere/hard.store"))).constData()),
        0);

    SingleInstance first(store);
    ASSERT_EQ(first.claim(), SingleInstance::Claim::owner);
    QSignalSpy shown(&first, &SingleInstance::activationRequested);

    const QStringList spellings = {
        dir.filePath(QStringLiteral("link.store")),
        dir.filePath(QStringLiteral("link-to-link.store")),
        dir.filePath(QStringLiteral("hard.store")),
        dir.filePath(QStringLiteral("elsewhere/hard.store")),
        dir.filePath(QStringLiteral("elsewhere/folder/Vorla.store")),
        dir.filePath(QStringLiteral("elsewhere/../Vorla.store")),
    };
    for (const QString &spelling : spellings) {
        SCOPED_TRACE(spelling.toStdString());
        const int before = int(shown.count());
        const Finished second = runAlongside(snapshotEnvironment(dir, spelling));
        EXPECT_EQ(second.status, 0) << second.errors.toStdString();
        EXPECT_TRUE(second.output.isEmpty()) << second.output.toStdString();
        EXPECT_EQ(shown.count(), before + 1);
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("shot.png"))));
}

// The other way round: the first Vorla reached the file through a hard link, the second
// names it directly; both are real processes.
TEST(SingleInstance, AHardLinkedLibraryIsOneLibraryBetweenTwoVorlas)
{
    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("Vorla.store"));
    const QString hard = dir.filePath(QStringLiteral("hard.store"));
    makeLibrary(store);
    ASSERT_EQ(::link(QFile::encodeName(store).constData(), QFile::encodeName(hard).constData()), 0);

    QProcess first;
    first.setProcessEnvironment(snapshotEnvironment(dir, hard, QStringLiteral("600")));
    first.start(QStringLiteral(VORLA_BINARY), {});
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QFileInfo::exists(hard + QStringLiteral(".lock")); }, 60000));

    const test::VorlaRun second = test::runVorla({
        { QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen") },
        { QStringLiteral("VORLA_STORE"), store },
        { QStringLiteral("VORLA_SNAPSHOT"), dir.filePath(QStringLiteral("second.png")) },
        { QStringLiteral("VORLA_SNAPSHOT_DELAY"), QStringLiteral("0.2") },
    });
    EXPECT_EQ(second.exitStatus, 0) << second.standardError.toStdString();
    EXPECT_TRUE(second.lines.isEmpty()) << second.lines.join(u'\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("second.png"))));

    first.terminate();
    EXPECT_TRUE(first.waitForFinished(60000));
}

// "Vorla.store/" is a file path with a slash after it: refused with the reason, and
// neither a library nor a lock is made for it.
TEST(SingleInstance, ATrailingSlashIsRefusedWithTheReason)
{
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("Vorla.store"));
    makeLibrary(existing);
    const QString missing = dir.filePath(QStringLiteral("New.store"));
    for (const QString &store : { existing, missing }) {
        SCOPED_TRACE(store.toStdString());
        const test::VorlaRun run = test::runVorla({
            { QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen") },
            { QStringLiteral("VORLA_STORE"), store + u'/' },
            { QStringLiteral("VORLA_SNAPSHOT"), dir.filePath(QStringLiteral("shot.png")) },
            { QStringLiteral("VORLA_SNAPSHOT_DELAY"), QStringLiteral("0.2") },
        });
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_TRUE(run.lines.isEmpty()) << run.lines.join(u'\n').toStdString();
        EXPECT_EQ(QString::fromLocal8Bit(run.standardError).trimmed(),
            QStringLiteral("Could not open the Vorla library: \u201c%1/\u201d ends in a slash, "
                           "but a library is a file: name it without the slash.")
                .arg(store));
        EXPECT_FALSE(QFileInfo::exists(store + QStringLiteral(".lock")));
    }
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("shot.png"))));
}

// A lock that names no live Vorla on this host is stale whatever is in it.
TEST(SingleInstance, ALockThatNamesNoLiveVorlaIsTakenOver)
{
    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    const QByteArray hostID = QSysInfo::machineUniqueId();
    const QList<QByteArray> contents = {
        QByteArray(),
        QByteArray("\n"),
        QByteArray("not a lock at all"),
        QByteArray("0\nvorla\n") + host + '\n',
        QByteArray("-17\nvorla\n") + host + '\n',
        QByteArray(4096, '\0'),
        // Process 1 lives, but it is not a Vorla.
        QByteArray("1\nvorla\n") + host + '\n' + hostID + '\n',
    };
    for (const QByteArray &content : contents) {
        SCOPED_TRACE(content.left(40).toStdString());
        QTemporaryDir dir;
        const QString store = dir.filePath(QStringLiteral("Vorla.store"));
        makeLibrary(store);
        writeFile(store + QStringLiteral(".lock"), content);

        const Finished next = runAlongside(snapshotEnvironment(dir, store));
        EXPECT_EQ(next.status, 0) << next.errors.toStdString();
        EXPECT_TRUE(next.output.startsWith("Wrote ")) << next.output.toStdString();
        EXPECT_FALSE(next.errors.contains("in use")) << next.errors.toStdString();
        EXPECT_FALSE(QFileInfo::exists(store + QStringLiteral(".lock")));
    }

    // Nor is anything that is not a file: a FIFO (which would block whoever reads it) or a
    // link to nowhere.
    for (const char *kind : { "fifo", "link" }) {
        SCOPED_TRACE(kind);
        QTemporaryDir dir;
        const QString store = dir.filePath(QStringLiteral("Vorla.store"));
        const QByteArray lock = QFile::encodeName(store + QStringLiteral(".lock"));
        ASSERT_EQ(qstrcmp(kind, "fifo") == 0 ? ::mkfifo(lock.constData(), 0600)
                                             : ::symlink("/nowhere/at/all", lock.constData()),
            0);
        const Finished next = runAlongside(snapshotEnvironment(dir, store));
        EXPECT_EQ(next.status, 0) << next.errors.toStdString();
        EXPECT_TRUE(next.output.startsWith("Wrote ")) << next.output.toStdString();
    }
}

// A library on a shared folder, held by a Vorla on another computer: said as such, and the
// other computer's lock is left alone.
TEST(SingleInstance, ALockFromAnotherHostNamesThatHost)
{
    const QList<QByteArray> contents = {
        QByteArray("4242\nvorla\nrecords-nas\n0123456789abcdef0123456789abcdef\n"
                   "01234567-89ab-cdef-0123-456789abcdef\n"),
        // As an older Qt wrote it: no host ids, only the name.
        QByteArray("4242\nvorla\nrecords-nas\n"),
    };
    for (const QByteArray &content : contents) {
        SCOPED_TRACE(content.toStdString());
        QTemporaryDir dir;
        const QString store = dir.filePath(QStringLiteral("Vorla.store"));
        writeFile(store + QStringLiteral(".lock"), content);

        const test::VorlaRun run = test::runVorla({
            { QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen") },
            { QStringLiteral("VORLA_STORE"), store },
            { QStringLiteral("VORLA_SNAPSHOT"), dir.filePath(QStringLiteral("shot.png")) },
            { QStringLiteral("VORLA_SNAPSHOT_DELAY"), QStringLiteral("0.2") },
        });
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(QString::fromLocal8Bit(run.standardError).trimmed(),
            QStringLiteral("The Vorla library \u201c%1\u201d is in use by Vorla on records-nas.")
                .arg(store));
        EXPECT_FALSE(QFileInfo::exists(store));
        EXPECT_EQ(readFile(store + QStringLiteral(".lock")), content);
    }
}

// A Vorla that has just taken the lock listens a moment later: one started at the same
// instant waits for it (within the 2 seconds) rather than call the library in use.
TEST(SingleInstance, ASecondStartWaitsForTheFirstToListen)
{
    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("Vorla.store"));
    makeLibrary(store);
    auto lock = std::make_unique<QLockFile>(store + QStringLiteral(".lock"));
    ASSERT_TRUE(lock->tryLock(0));

    QProcess second;
    second.setProcessEnvironment(snapshotEnvironment(dir, store));
    second.start(QStringLiteral(VORLA_BINARY), {});
    ASSERT_TRUE(second.waitForStarted());
    // The second has found the lock and asks; the first starts listening only now.
    QTest::qWait(1000);
    ASSERT_EQ(second.state(), QProcess::Running) << second.readAllStandardError().toStdString();
    lock.reset();
    SingleInstance first(store);
    ASSERT_EQ(first.claim(), SingleInstance::Claim::owner);
    QSignalSpy shown(&first, &SingleInstance::activationRequested);

    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_TRUE(second.readAllStandardOutput().isEmpty());
    EXPECT_TRUE(shown.count() == 1 || shown.wait(5000));
}

// The first Vorla answers from a thread of its own: a window still being built, or any
// other long work on its main thread, does not make a second one call the library in use.
TEST(SingleInstance, AnOwnerBusyOnItsMainThreadStillAnswers)
{
    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("Vorla.store"));
    SingleInstance first(store);
    ASSERT_EQ(first.claim(), SingleInstance::Claim::owner);
    QSignalSpy shown(&first, &SingleInstance::activationRequested);

    QProcess second;
    second.setProcessEnvironment(snapshotEnvironment(dir, store));
    second.start(QStringLiteral(VORLA_BINARY), {});
    ASSERT_TRUE(second.waitForStarted());
    // Busy without an event loop for longer than the second waits for an answer.
    QThread::msleep(SingleInstance::kAnswerTimeoutMs + 4000);
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_TRUE(second.readAllStandardOutput().isEmpty());
    // The window is shown once the event loop runs again.
    EXPECT_EQ(shown.count(), 0);
    EXPECT_TRUE(shown.wait(5000));
}

// Vorlas started at the same instant: one has the library and keeps its window, the others
// hand over to it, also when they ask before it listens. The one with the library stays until
// the others are done, however slowly they start, so a late start never finds it gone.
TEST(SingleInstance, StartsAtTheSameInstantGiveOneWindow)
{
    constexpr int kStarts = 3;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        QTemporaryDir dir;
        const QString store = dir.filePath(QStringLiteral("Vorla.store"));
        // Half the rounds on a new library, half on an existing one.
        if (round % 2 == 1)
            makeLibrary(store);
        const QProcessEnvironment environment
            = snapshotEnvironment(dir, store, QStringLiteral("600"));
        std::vector<std::unique_ptr<QProcess>> starts;
        for (int i = 0; i < kStarts; ++i) {
            starts.push_back(std::make_unique<QProcess>());
            starts.back()->setProcessEnvironment(environment);
        }
        for (const auto &start : starts)
            start->start(QStringLiteral(VORLA_BINARY), {});
        const auto running = [&starts] {
            return std::count_if(starts.begin(), starts.end(),
                [](const auto &start) { return start->state() != QProcess::NotRunning; });
        };
        QDeadlineTimer deadline(120000);
        while (running() > 1 && !deadline.hasExpired()) {
            for (const auto &start : starts)
                start->waitForFinished(50);
        }
        ASSERT_EQ(running(), 1);
        for (const auto &start : starts) {
            if (start->state() != QProcess::NotRunning) {
                // The one with the library: its window is still up.
                start->kill();
                start->waitForFinished();
                continue;
            }
            const QByteArray errors = start->readAllStandardError();
            EXPECT_EQ(start->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(start->exitCode(), 0) << errors.toStdString();
            EXPECT_FALSE(errors.contains("in use")) << errors.toStdString();
            // Handed over: no window of its own.
            EXPECT_TRUE(start->readAllStandardOutput().isEmpty());
        }
    }
}

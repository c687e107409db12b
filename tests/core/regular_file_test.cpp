#include "core/regular_file.h"

#include "fifo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <stop_token>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

using namespace vorla;
using vorla::test::Fifo;
using vorla::test::finishesWithin;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

QString write(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// The cause of the FileReadError that `work` throws; none when it throws nothing.
std::optional<FileReadError::Cause> causeOf(
    const std::function<void()> &work, QString *message = nullptr)
{
    try {
        work();
    } catch (const FileReadError &error) {
        if (message)
            *message = error.message();
        return error.cause();
    }
    return std::nullopt;
}

} // namespace

TEST(RegularFile, ReadsAWholeFileInPieces)
{
    QTemporaryDir dir;
    QByteArray bytes;
    for (int i = 0; bytes.size() < 3 * 1024 * 1024 + 17; ++i)
        bytes += QByteArray::number(i) + '\n';
    const QString path = write(dir, u"list.txt"_s, bytes);
    EXPECT_EQ(RegularFile::read(path, bytes.size(), {}), bytes);
    EXPECT_EQ(RegularFile::read(write(dir, u"empty.txt"_s, {}), 10, {}), QByteArray());
}

TEST(RegularFile, EachRefusalHasItsCause)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"Lists"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString big = write(dir, u"big.txt"_s, QByteArray(101, 'x'));
    const struct
    {
        QString path;
        FileReadError::Cause cause;
        const char *message;
    } cases[] = {
        { dir.filePath(u"gone.txt"_s), FileReadError::Cause::missing,
            "The file \u201Cgone.txt\u201D couldn\u2019t be opened because there is no such "
            "file." },
        { folder, FileReadError::Cause::folder,
            "The file \u201CLists\u201D couldn\u2019t be opened because it is a folder." },
        { u"/dev/null"_s, FileReadError::Cause::notRegularFile,
            "\u201Cnull\u201D is not a regular file." },
        { big, FileReadError::Cause::tooLarge, "The file \u201Cbig.txt\u201D is too large." },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QString message;
        EXPECT_EQ(causeOf([&] { RegularFile::read(c.path, 100, {}); }, &message), c.cause);
        EXPECT_EQ(message, QString::fromUtf8(c.message));
    }
    // Exactly the limit is fine.
    EXPECT_EQ(RegularFile::read(big, 101, {}).size(), 101);
}

// The open must not wait for a writer: a FIFO is refused by its type at once.
TEST(RegularFile, AFifoIsRefusedWithoutWaiting)
{
    QTemporaryDir dir;
    const Fifo fifo(dir.filePath(u"photo.png"_s));
    finishesWithin(fifo, [&] {
        QString message;
        EXPECT_EQ(causeOf([&] { RegularFile::read(fifo.path(), 1024, {}); }, &message),
            FileReadError::Cause::notRegularFile);
        EXPECT_EQ(message, u"\u201Cphoto.png\u201D is not a regular file."_s);
        EXPECT_EQ(causeOf([&] { RegularFile::open(fifo.path(), 1024, {}); }),
            FileReadError::Cause::notRegularFile);
    });
}

// Whoever waits for a read that never returns stops waiting when asked to; the read's thread
// is left to end whenever its call does.
TEST(RegularFile, AStopEndsTheWaitForACallThatNeverReturns)
{
    QTemporaryDir dir;
    const Fifo fifo(dir.filePath(u"stalled"_s));
    const QByteArray name = QFile::encodeName(fifo.path());
    std::stop_source stop;
    finishesWithin(fifo, [&] {
        std::thread asker([&stop] {
            std::this_thread::sleep_for(100ms);
            stop.request_stop();
        });
        // A blocking open of a FIFO without a writer stands for a read on a stalled mount.
        EXPECT_THROW(RegularFile::runDetached(
                         [name] {
                             const int fd = ::open(name.constData(), O_RDONLY);
                             if (fd >= 0)
                                 ::close(fd);
                         },
                         stop.get_token()),
            CancelledError);
        asker.join();
    });
    // Already stopped: no wait at all.
    EXPECT_THROW(
        RegularFile::read(dir.filePath(u"stalled"_s), 10, stop.get_token()), CancelledError);
}

TEST(RegularFile, AWaitAlreadyStoppedStartsNoWork)
{
    std::stop_source stop;
    stop.request_stop();
    // Work that would end at once: its own error must never come back instead of the stop.
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        EXPECT_THROW(RegularFile::runDetached(
                         [] { throw FileReadError(FileReadError::Cause::notRegularFile, u"f"_s); },
                         stop.get_token()),
            CancelledError);
    }
    // Work that is never released: a thread holding it would keep its witness alive.
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    auto witness = std::make_shared<int>(0);
    const std::weak_ptr<int> watched = witness;
    EXPECT_THROW(
        RegularFile::runDetached(
            [witness = std::move(witness), released] { released.wait(); }, stop.get_token()),
        CancelledError);
    EXPECT_TRUE(watched.expired()) << "the work was handed to a thread";
    release.set_value();
}

TEST(RegularFile, RunDetachedHandsBackTheWorksError)
{
    EXPECT_THROW(RegularFile::runDetached([] { throw StoreError(u"full"_s); }, {}), StoreError);
    int ran = 0;
    RegularFile::runDetached([&ran] { ran = 1; }, {});
    EXPECT_EQ(ran, 1);
}

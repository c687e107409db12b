// A real FIFO for the tests of reads that must never wait on one, and the time limit that
// fails such a test instead of letting it hang.
#pragma once

#include <QFile>
#include <QString>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorla::test {

// Made with mkfifo at `path`; removed again at the end, after letting go any reader still
// blocked on it.
class Fifo
{
public:
    explicit Fifo(QString path)
        : m_path(std::move(path))
        , m_name(QFile::encodeName(m_path))
    {
        EXPECT_EQ(::mkfifo(m_name.constData(), 0600), 0) << m_path.toStdString();
    }
    ~Fifo()
    {
        release();
        ::unlink(m_name.constData());
    }
    Fifo(const Fifo &) = delete;
    Fifo &operator=(const Fifo &) = delete;

    QString path() const { return m_path; }

    // Lets a reader blocked in open() or read() go on: the writing end is opened and closed,
    // so the open returns and the read meets the end of the file.
    void release() const
    {
        const int fd = ::open(m_name.constData(), O_RDWR | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }

private:
    QString m_path;
    QByteArray m_name;
};

// The time a refusal may take; far more than it needs, far less than a hang.
inline constexpr std::chrono::seconds kFifoLimit { 10 };

// Runs `work` on a thread of its own. When it has not returned within `limit`, the test fails
// and the FIFO is released until it does, so a read that waits fails the test rather than
// hanging it.
inline void finishesWithin(const Fifo &fifo, const std::function<void()> &work,
    std::chrono::milliseconds limit = kFifoLimit)
{
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread worker([&work, &done] {
        work();
        done.set_value();
    });
    if (finished.wait_for(limit) != std::future_status::ready) {
        ADD_FAILURE() << "still waiting on the FIFO " << fifo.path().toStdString() << " after "
                      << limit.count() << " ms";
        while (finished.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
            fifo.release();
    }
    worker.join();
}

// The same for work that ends on the GUI thread: waits up to `limit` for `ended`, processing
// events, and releases the FIFO when it does not come, failing the test.
inline void endsWithin(const Fifo &fifo, const std::function<bool()> &ended,
    std::chrono::milliseconds limit = kFifoLimit)
{
    if (QTest::qWaitFor(ended, int(limit.count())))
        return;
    ADD_FAILURE() << "still waiting on the FIFO " << fifo.path().toStdString() << " after "
                  << limit.count() << " ms";
    while (!QTest::qWaitFor(ended, 50))
        fifo.release();
}

} // namespace vorla::test

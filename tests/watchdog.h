// Ends the test program, failing it, when what it guards has not finished in time: a read of a
// device that never answers cannot be waited out from inside, and a thread stuck in one would
// keep the program from ever ending.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace vorla::test {

class Watchdog
{
public:
    explicit Watchdog(std::string what, std::chrono::seconds limit = std::chrono::seconds(90))
        : m_thread([this, what = std::move(what), limit] {
            std::unique_lock lock(m_mutex);
            if (m_finishedChanged.wait_for(lock, limit, [this] { return m_finished; }))
                return;
            std::fprintf(stderr, "FAILED: %s did not finish within %lld s\n", what.c_str(),
                static_cast<long long>(limit.count()));
            std::fflush(stderr);
            std::_Exit(EXIT_FAILURE);
        })
    { }
    ~Watchdog()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_finishedChanged.notify_all();
        m_thread.join();
    }
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_finishedChanged;
    bool m_finished = false;
    std::thread m_thread;
};

} // namespace vorla::test

/*
 * Implements RateLimiter: reserve() moves a shared next-slot time forward by one interval under
 * the mutex and returns the caller's delay, and wait() sleeps that delay outside the lock. The
 * clock and the sleep can be replaced, and fall back to the steady clock and sleepFor. The three
 * shared limiters are function-local statics, built on first use.
 */
#include "services/rate_limiter.h"

#include "services/stoppable_sleep.h"

#include <algorithm>

namespace vorla {

namespace {

RateLimiter::Clock::time_point realNow()
{
    return RateLimiter::Clock::now();
}

void realSleep(RateLimiter::Clock::duration duration, std::stop_token stop)
{
    sleepFor(duration, stop);
}

} // namespace

RateLimiter::RateLimiter(std::chrono::duration<double> interval) : RateLimiter(interval, {}, {}) {}

// duration_cast truncates the double interval to the steady clock's tick; empty Now or Sleep
// functions fall back to the real ones.
RateLimiter::RateLimiter(std::chrono::duration<double> interval, Now now, Sleep sleep)
    : m_interval(std::chrono::duration_cast<Clock::duration>(interval))
    , m_now(now ? std::move(now) : Now(realNow))
    , m_sleep(sleep ? std::move(sleep) : Sleep(realSleep))
{
}

void RateLimiter::wait(std::stop_token stop)
{
    const Clock::duration delay = reserve();
    if (delay <= Clock::duration::zero())
        return;
    // The sleep is copied under the lock so setClockForTesting can swap it concurrently, and it
    // runs unlocked so other callers can reserve meanwhile.
    Sleep sleep;
    {
        std::lock_guard lock(m_mutex);
        sleep = m_sleep;
    }
    sleep(delay, stop);
}

RateLimiter::Clock::duration RateLimiter::reserve()
{
    std::lock_guard lock(m_mutex);
    const auto now = m_now();
    // With a 1 s interval and three callers at the same instant t, the slots are t, t+1 s and t+2
    // s, and the delays 0, 1 s and 2 s. A caller arriving after m_next gets now, so idle time is
    // never saved up as a burst.
    const auto slot = std::max(m_next, now);
    // Reserved before anyone sleeps, so concurrent callers get distinct, increasing slots.
    m_next = slot + m_interval;
    return slot - now;
}

void RateLimiter::setClockForTesting(Now now, Sleep sleep)
{
    std::lock_guard lock(m_mutex);
    m_now = now ? std::move(now) : Now(realNow);
    m_sleep = sleep ? std::move(sleep) : Sleep(realSleep);
    // Forgetting the slots keeps times reserved on the old clock from delaying the first call on
    // the new one.
    m_next = Clock::time_point::min();
}

namespace RateLimiters {

RateLimiter &discogsAuthenticated()
{
    static RateLimiter limiter(std::chrono::duration<double>(1.0));
    return limiter;
}

RateLimiter &discogsAnonymous()
{
    static RateLimiter limiter(std::chrono::duration<double>(2.45));
    return limiter;
}

RateLimiter &musicBrainz()
{
    static RateLimiter limiter(std::chrono::duration<double>(1.1));
    return limiter;
}

} // namespace RateLimiters

} // namespace vorla

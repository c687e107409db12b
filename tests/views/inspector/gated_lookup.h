// A metadata lookup for the inspector tests that answers only when the test opens its gate,
// so a test can act while a refresh is in flight, and that notices being cancelled.
#pragma once

#include "app/metadata_refresher.h"
#include "core/error.h"

#include <QThread>

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>

namespace vorla::test {

struct GatedLookup
{
    // Shared through a shared_ptr between the test thread and the thread running the lookup, so
    // each lookup made by the factory keeps it alive. The mutex guards the answer, the failure,
    // discogsID and barcode; the flags and the call counter are atomics.
    struct State
    {
        std::mutex lock;
        std::optional<RecordDraft> answer;
        std::exception_ptr failure;
        std::atomic<bool> open { false };
        std::atomic<int> calls { 0 };
        std::atomic<bool> cancelled { false };
        std::optional<qint64> discogsID;
        QString barcode;
    };
    std::shared_ptr<State> state = std::make_shared<State>();

    MetadataRefresher::LookupFactory factory() const
    {
        // Each call of the factory makes a lookup that shares this one State, so every lookup
        // obeys the same gate and feeds the same counter.
        return [state = state] {
            return [state](std::optional<qint64> discogsID, std::optional<QString>, QString barcode,
                       std::stop_token stop) -> std::optional<RecordDraft> {
                ++state->calls;
                {
                    std::lock_guard guard(state->lock);
                    state->discogsID = discogsID;
                    state->barcode = barcode;
                }
                // Sleeps a millisecond at a time until the test opens the gate or a stop is
                // requested.
                while (!state->open && !stop.stop_requested())
                    QThread::msleep(1);
                // Stop is checked before the answer, so a cancel wins even if the gate is open
                // too, and it is recorded before CancelledError is thrown.
                if (stop.stop_requested()) {
                    state->cancelled = true;
                    throw CancelledError();
                }
                std::lock_guard guard(state->lock);
                // A failure set with fail takes precedence over any answer.
                if (state->failure)
                    std::rethrow_exception(state->failure);
                return state->answer;
            };
        };
    }
    void answer(std::optional<RecordDraft> draft)
    {
        std::lock_guard guard(state->lock);
        state->answer = std::move(draft);
    }
    template <typename E> void fail(E error)
    {
        std::lock_guard guard(state->lock);
        state->failure = std::make_exception_ptr(std::move(error));
    }
    void open() { state->open = true; }
};

} // namespace vorla::test

/*
 * ScriptedSources gives PhotoMatcher lookup functions that answer from a map shared with the test.
 * Requests are keyed by name, such as "barcode:…", "q:…"/"catno:…" or "tracks:…". Each call is
 * recorded, and a gated answer holds its caller until the test calls release() or the caller's
 * stop token fires. The functions from sources() capture the shared state, so they keep working
 * while the test inspects requests or releases gates. waitUntilWaiting() lets the test wait until
 * a lookup is parked at the gate before it acts.
 */
#include "support/scripted_sources.h"

#include "core/error.h"

#include <QTest>

namespace vorla::test {

ScriptedSources::ScriptedSources()
    : m_state(std::make_shared<State>())
{ }

void ScriptedSources::answer(const QString &request, Answer answer)
{
    std::lock_guard lock(m_state->mutex);
    // A later answer for the same request replaces the earlier one, and every call for that
    // request gets it.
    m_state->answers[request] = std::move(answer);
}

QString ScriptedSources::searchName(const ReleaseQuery &query)
{
    // A catalogue number takes precedence over free text. For example, catalogNumber "ABC 1" gives
    // "catno:ABC 1" whatever else the query holds.
    return query.catalogNumber.isEmpty() ? QStringLiteral("q:") + query.freeText()
                                         : QStringLiteral("catno:") + query.catalogNumber;
}

ScriptedSources::Answer ScriptedSources::respond(
    State &state, const QString &request, std::stop_token stop)
{
    std::unique_lock lock(state.mutex);
    state.requests.append(request);
    const auto found = state.answers.find(request);
    // An unscripted request gets a default-constructed Answer rather than an error.
    Answer answer = found == state.answers.end() ? Answer() : found->second;
    if (answer.gated) {
        // The waiting count is what waitUntilWaiting() polls for.
        ++state.waiting;
        state.changed.notify_all();
        // The wait returns when a release is pending or when stop is requested.
        state.changed.wait(lock, stop, [&] { return state.released > 0; });
        --state.waiting;
        // Stop is checked before a release is consumed, so a cancelled call leaves its release for
        // the next gated call.
        if (stop.stop_requested())
            throw CancelledError();
        // Each release() lets exactly one gated call through.
        --state.released;
    }
    // The failure is thrown after the gate, so a gated failing answer also waits for release().
    if (answer.failure)
        throw NetworkError(*answer.failure);
    return answer;
}

PhotoMatcher::Sources ScriptedSources::sources() const
{
    PhotoMatcher::Sources sources;
    // Each function holds the state through a shared_ptr, so it keeps the state alive even after
    // this ScriptedSources is gone.
    sources.lookupBarcode = [state = m_state](const QString &barcode, std::stop_token stop) {
        return respond(*state, QStringLiteral("barcode:") + barcode, stop).candidates;
    };
    sources.search = [state = m_state](const ReleaseQuery &query, std::stop_token stop) {
        return respond(*state, searchName(query), stop).candidates;
    };
    sources.tracklist = [state = m_state](const ReleaseCandidate &c, std::stop_token stop) {
        return respond(*state, QStringLiteral("tracks:") + c.id(), stop).tracks;
    };
    return sources;
}

QStringList ScriptedSources::requests() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->requests;
}

void ScriptedSources::release()
{
    std::lock_guard lock(m_state->mutex);
    ++m_state->released;
    m_state->changed.notify_all();
}

// The condition is polled until it holds or timeoutMs passes. It needs at least count recorded
// requests, gated or not, and at least one call parked at a gate.
bool ScriptedSources::waitUntilWaiting(int count, int timeoutMs) const
{
    return QTest::qWaitFor(
        [this, count] {
            std::lock_guard lock(m_state->mutex);
            return m_state->requests.size() >= count && m_state->waiting > 0;
        },
        timeoutMs);
}

ReleaseCandidate candidate(const QString &sourceID, const QString &artist, const QString &title,
    const QString &catalogNumber, const QString &barcode)
{
    ReleaseCandidate c;
    c.sourceID = sourceID;
    c.artist = artist;
    c.title = title;
    c.catalogNumber = catalogNumber;
    c.barcode = barcode;
    c.format = QStringLiteral("Vinyl, LP");
    return c;
}

} // namespace vorla::test

// The test transport and virtual limiter time that the client suites rely on.
#include "support/scripted_transport.h"

#include "core/error.h"
#include "services/rate_limiter.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vorla;
using namespace std::chrono_literals;
using vorla::test::ScriptedTransport;
using vorla::test::VirtualLimiterTime;

// Each URL keeps a queue of scripted answers that is used in order, and its last answer is
// repeated. A URL with no scripted answer goes to the handler. A request neither one answers
// throws NetworkError.
TEST(ScriptedTransport, AnswersInOrderRepeatsTheLastAndFallsBackToTheHandler)
{
    ScriptedTransport transport;
    transport.answer(QStringLiteral("https://a.test/x?b=2&a=1"), 200, "one");
    transport.answer(QStringLiteral("https://a.test/x?b=2&a=1"), 200, "two");
    transport.setHandler([](const HttpRequest &request) -> std::optional<ScriptedTransport::Answer> {
        if (request.url.host() == QLatin1String("b.test"))
            return ScriptedTransport::Answer(200, "handled");
        return std::nullopt;
    });
    const QUrl url(QStringLiteral("https://a.test/x?b=2&a=1"));
    EXPECT_EQ(HTTP::data(url, {}), "one");
    EXPECT_EQ(HTTP::data(url, {}), "two");
    // The queue now holds only "two", and send() removes an answer only while more than one is
    // left, so "two" is served again.
    EXPECT_EQ(HTTP::data(url, {}), "two");
    EXPECT_EQ(HTTP::data(QUrl(QStringLiteral("https://b.test/")), {}), "handled");
    // The handler returns nullopt for any host but b.test, and c.test has no scripted answer, so
    // the call fails.
    EXPECT_THROW(HTTP::data(QUrl(QStringLiteral("https://c.test/")), {}), NetworkError);
    // Requests are recorded before their answer is looked up, so the failed c.test request is
    // listed too.
    EXPECT_EQ(transport.requestedURLs(),
              (QStringList{url.toString(), url.toString(), url.toString(),
                           QStringLiteral("https://b.test/"), QStringLiteral("https://c.test/")}));
}

TEST(ScriptedTransport, DelayedAnswerIsCutByStop)
{
    ScriptedTransport transport;
    const QUrl url(QStringLiteral("https://a.test/slow"));
    transport.answer(url, ScriptedTransport::Answer(200, "late").withDelay(60s));
    std::stop_source source;
    // The jthread joins when it goes out of scope, after the blocked call below has thrown.
    std::jthread stopper([&] {
        std::this_thread::sleep_for(20ms);
        source.request_stop();
    });
    // The 60s delay waits on the stop token, so the stop after about 20ms cuts it short and
    // CancelledError is thrown instead of the body.
    EXPECT_THROW(HTTP::data(url, {}, source.get_token()), CancelledError);
}

// Each ScriptedTransport installs itself and restores the transport it replaced, so nested ones
// unwind in reverse order.
TEST(ScriptedTransport, RestoresThePreviousTransport)
{
    const auto before = HTTP::transport();
    {
        ScriptedTransport outer;
        const auto outerTransport = HTTP::transport();
        {
            ScriptedTransport inner;
            EXPECT_NE(HTTP::transport(), outerTransport);
        }
        EXPECT_EQ(HTTP::transport(), outerTransport);
    }
    EXPECT_EQ(HTTP::transport(), before);
}

TEST(VirtualLimiterTime, RunsSharedLimitersInstantlyAndRecordsTheirWaits)
{
    VirtualLimiterTime time;
    auto &limiter = RateLimiters::musicBrainz();
    const auto start = std::chrono::steady_clock::now();
    limiter.wait();
    limiter.wait();
    limiter.wait();
    // The real elapsed time stays under a second, which shows the limiter's sleeps only move
    // virtual time.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    // Three waits give two sleeps: the first wait passes, and each later one is spaced 1100ms from
    // the one before.
    EXPECT_EQ(time.musicBrainzSleeps(), (QList<std::chrono::nanoseconds>{1100ms, 1100ms}));
    // Each shared limiter records into its own list, so the MusicBrainz waits leave the Discogs
    // lists empty.
    EXPECT_TRUE(time.discogsAnonymousSleeps().isEmpty());

    // Only the shared virtual clock moves. The two anonymous Discogs waits that follow then record
    // a single 2450ms sleep.
    time.advance(5s);
    RateLimiters::discogsAnonymous().wait();
    RateLimiters::discogsAnonymous().wait();
    EXPECT_EQ(time.discogsAnonymousSleeps(), (QList<std::chrono::nanoseconds>{2450ms}));
}

// The gateway against a real TLS server on 127.0.0.1 with a certificate made for the test.
#include "services/network_gateway.h"

#include "core/error.h"
#include "services/http.h"
#include "services/lookup_error.h"
#include "services/rate_limiter.h"
#include "support/compressed.h"
#include "support/tls_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkDiskCache>
#include <QProcess>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>

using namespace Qt::StringLiterals;

using namespace vorla;
using namespace std::chrono_literals;
using vorla::test::compressed;
using vorla::test::offMainThread;
using vorla::test::ServerReply;
using vorla::test::TlsServerTest;
using vorla::test::TlsServer;

namespace {

// Runs HTTP::data through offMainThread with url, headers and stop token captured by value, and
// returns the body. Failures surface as the exceptions that the tests catch around it.
QByteArray fetch(const QUrl &url, const HttpHeaders &headers = {}, std::stop_token stop = {})
{
    return offMainThread([=] { return HTTP::data(url, headers, stop); });
}

// The NetworkError message of a failing fetch, or a failure.
QString networkErrorOf(const QUrl &url, std::stop_token stop = {})
{
    // A NetworkError yields its message. Any other std::exception comes back with an "unexpected:
    // " prefix, so the comparison fails and shows its text. A success returns "no error", which
    // also fails any expected message.
    try {
        fetch(url, {}, stop);
    } catch (const NetworkError &error) {
        return error.message();
    } catch (const std::exception &error) {
        return QStringLiteral("unexpected: ") + QString::fromUtf8(error.what());
    }
    return QStringLiteral("no error");
}

// Every test gets a running TLS server. startServer runs only when the base SetUp had no fatal
// failure, so server stays null if that setup already failed.
class NetworkGatewayTest : public TlsServerTest
{
protected:
    void SetUp() override
    {
        TlsServerTest::SetUp();
        if (!HasFatalFailure())
            server = startServer();
    }

    std::unique_ptr<TlsServer> server;
};

} // namespace

// Each test first builds a NetworkGateway from the fixture's options, and HTTP::data calls made
// while it exists use those options.
TEST_F(NetworkGatewayTest, FetchesOverTlsWithTheUserAgent)
{
    NetworkGateway gateway(options());
    server->route("/hello", ServerReply(200, "hello over tls"));

    // The server records every request, so the headers actually sent can be checked afterwards.
    EXPECT_EQ(fetch(server->url(u"/hello"_s)), "hello over tls");
    ASSERT_EQ(server->requests().size(), 1);
    EXPECT_EQ(headerValue(server->requests()[0].headers, "User-Agent"),
              "Vorla/1.0 (Linux vinyl collection app)");
}

// Statuses reach callers as LookupError values: 404 as notFound, other failures as http with the
// code, and 204 as an empty body.
TEST_F(NetworkGatewayTest, HttpStatusesArriveAsAnswers)
{
    NetworkGateway gateway(options());
    server->route("/gone", ServerReply(404, "no such release"));
    server->route("/broken", ServerReply(500, "oops"));
    server->route("/empty", ServerReply(204));

    // The inner catch checks the value and rethrows, so EXPECT_THROW also confirms the exception
    // type.
    EXPECT_THROW(
        {
            try {
                fetch(server->url(u"/gone"_s));
            } catch (const LookupError &error) {
                EXPECT_EQ(error, LookupError::notFound());
                throw;
            }
        },
        LookupError);
    try {
        fetch(server->url(u"/broken"_s));
        ADD_FAILURE() << "no error";
    } catch (const LookupError &error) {
        EXPECT_EQ(error, LookupError::http(500));
    }
    EXPECT_EQ(fetch(server->url(u"/empty"_s)), QByteArray());
}

// Both a relative Location and an absolute one on the same host and port are followed. Every hop
// stays on one origin, so the Authorization header is sent all three times.
TEST_F(NetworkGatewayTest, FollowsRedirectsToOtherHttpsPathsKeepingTheTokenOnTheSameOrigin)
{
    NetworkGateway gateway(options());
    server->route("/old", ServerReply(302).withHeader("Location", "/new"));
    server->route("/new", ServerReply(301).withHeader("Location", server->url(u"/newest"_s).toEncoded()));
    server->route("/newest", ServerReply(200, "moved here"));

    EXPECT_EQ(fetch(server->url(u"/old"_s), {{"Authorization", "Discogs token=secret"}}), "moved here");
    const auto &requests = server->requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[2].path, "/newest");
    for (const auto &request : requests)
        EXPECT_EQ(headerValue(request.headers, "Authorization"), "Discogs token=secret");
}

// A second server with the same certificate listens on another port, which makes a different
// origin. The token reaches only the first server, while Accept and the User-Agent still reach the
// second.
TEST_F(NetworkGatewayTest, DropsTheTokenOnRedirectsToAnotherOrigin)
{
    NetworkGateway gateway(options());
    TlsServer other(s_identity->certificate, s_identity->key);
    ASSERT_TRUE(other.listening);
    other.route("/image.jpg", ServerReply(200, "jpeg bytes"));
    server->route("/cover", ServerReply(302).withHeader("Location", other.url(u"/image.jpg"_s).toEncoded()));

    EXPECT_EQ(fetch(server->url(u"/cover"_s), {{"Authorization", "Discogs token=secret"}, {"Accept", "*/*"}}),
              "jpeg bytes");
    ASSERT_EQ(server->requests().size(), 1);
    EXPECT_TRUE(headerValue(server->requests()[0].headers, "Authorization"));
    ASSERT_EQ(other.requests().size(), 1);
    EXPECT_FALSE(headerValue(other.requests()[0].headers, "Authorization"));
    EXPECT_EQ(headerValue(other.requests()[0].headers, "Accept"), "*/*");
    EXPECT_EQ(headerValue(other.requests()[0].headers, "User-Agent"),
              "Vorla/1.0 (Linux vinyl collection app)");
}

// A redirect to plain http is not followed: it ends as the 302 itself, and only one request
// reaches the server.
TEST_F(NetworkGatewayTest, RefusesRedirectsToPlainHttpAndEndlessRedirects)
{
    NetworkGateway gateway(options());
    server->route("/a", ServerReply(302).withHeader("Location", "http://127.0.0.1:9/b"));
    try {
        fetch(server->url(u"/a"_s));
        ADD_FAILURE() << "no error";
    } catch (const LookupError &error) {
        EXPECT_EQ(error, LookupError::http(302));
    }
    EXPECT_EQ(server->requests().size(), 1);

    // A redirect to itself ends with the gateway's too-many-redirects NetworkError.
    server->route("/loop", ServerReply(302).withHeader("Location", "/loop"));
    EXPECT_EQ(networkErrorOf(server->url(u"/loop"_s)),
              QStringLiteral("The server redirected the request too many times."));
}

// A redirect with nothing to follow is sent once and ends as its own status, not twenty times
// over to the same address.
TEST_F(NetworkGatewayTest, RedirectsWithoutAUsableTargetEndAsTheirStatus)
{
    // Neither a missing or empty Location, an unparsable URL, nor a non-https scheme gives
    // anything to follow. Each ends as LookupError::http with the reply's own status.
    NetworkGateway gateway(options());
    const struct
    {
        const char *path;
        int status;
        std::optional<QByteArray> location;
    } cases[] = {
        { "/none", 302, std::nullopt },
        { "/empty", 302, QByteArray() },
        { "/moved", 301, std::nullopt },
        { "/unreadable", 307, QByteArray("https://[::1/x") },
        { "/other-scheme", 308, QByteArray("ftp://127.0.0.1/x") },
    };
    const HttpHeaders token = { { "Authorization", "Discogs token=secret" } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        ServerReply reply(c.status, "moved");
        if (c.location)
            reply.withHeader("Location", *c.location);
        server->route(c.path, reply);
        // Counting requests before and after shows each case reaches the server exactly once, with
        // no repeat to the same address.
        const qsizetype before = server->requests().size();
        try {
            fetch(server->url(QString::fromLatin1(c.path)), token);
            ADD_FAILURE() << "no error";
        } catch (const LookupError &error) {
            EXPECT_EQ(error, LookupError::http(c.status));
        }
        EXPECT_EQ(server->requests().size() - before, 1);
    }
}

// Every hop of a redirected request is one more request to the service: it waits for the
// service's limiter as the first one did.
TEST_F(NetworkGatewayTest, EveryRedirectWaitsForTheLimiter)
{
    NetworkGateway gateway(options());
    server->route("/first", ServerReply(302).withHeader("Location", "/second"));
    server->route("/second", ServerReply(302).withHeader("Location", "/third"));
    server->route("/third", ServerReply(200, "arrived"));
    std::atomic<int> reservations = 0;
    constexpr auto interval = 150ms;
    // The callback passed to RateLimiter counts its calls and returns the current time. Three
    // calls for three hops show that each hop consults the limiter.
    RateLimiter limiter(interval, [&] {
        ++reservations;
        return RateLimiter::Clock::now();
    }, {});

    QElapsedTimer clock;
    clock.start();
    // This overload of HTTP::data takes the limiter as its third argument.
    EXPECT_EQ(offMainThread([&] { return HTTP::data(server->url(u"/first"_s), {}, limiter); }),
        "arrived");
    EXPECT_EQ(server->requests().size(), 3);
    EXPECT_EQ(reservations, 3);
    // Three slots of one limiter lie two intervals apart at least, however slow the machine.
    EXPECT_GE(clock.elapsed(), 2 * interval.count());
}

// The request runs on a std::async thread while the main thread processes events. It polls in 5 ms
// steps until the server has seen the request or 10 s have passed.
TEST_F(NetworkGatewayTest, StopCutsAStalledAnswerAtOnce)
{
    NetworkGateway gateway(options());
    ServerReply stalled;
    stalled.stall = true;
    server->route("/stall", stalled);

    std::stop_source source;
    QElapsedTimer clock;
    clock.start();
    auto future = std::async(std::launch::async,
                             [&] { return HTTP::data(server->url(u"/stall"_s), {}, source.get_token()); });
    while (server->requests().isEmpty() && clock.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_EQ(server->requests().size(), 1);
    const qint64 stoppedAt = clock.elapsed();
    // Stop is requested only once the server holds the request, so it hits a request waiting for
    // its answer. The request must end within a second with CancelledError.
    source.request_stop();
    // Events keep being processed while waiting, and the future is read only once it is ready.
    while (future.wait_for(0ms) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_THROW(future.get(), CancelledError);
    EXPECT_LT(clock.elapsed() - stoppedAt, 1000);
}

// The 1 MiB limit is checked two ways. One body is a byte over and streams until the connection
// closes, with no length. Another reply announces a 100 MiB Content-Length and then stalls, so it
// must fail from the header alone. A body of exactly the limit still arrives whole.
TEST_F(NetworkGatewayTest, OversizedAnswersFailCleanly)
{
    auto limited = options();
    limited.maxBodySize = 1024 * 1024;
    NetworkGateway gateway(limited);
    ServerReply streamed(200, QByteArray(limited.maxBodySize + 1, 'x'));
    streamed.untilClose = true;
    server->route("/streamed", streamed);
    ServerReply declared(200);
    declared.withHeader("Content-Length", QByteArray::number(limited.maxBodySize * 100));
    declared.stall = true;
    server->route("/declared", declared);
    server->route("/fits", ServerReply(200, QByteArray(limited.maxBodySize, 'y')));

    EXPECT_EQ(networkErrorOf(server->url(u"/streamed"_s)),
              QStringLiteral("The server's answer is larger than 1 MiB."));
    EXPECT_EQ(networkErrorOf(server->url(u"/declared"_s)),
              QStringLiteral("The server's answer is larger than 1 MiB."));
    EXPECT_EQ(fetch(server->url(u"/fits"_s)).size(), limited.maxBodySize);
}

// With the fixture's options the cap is 32 MiB, so one byte more fails even when no length is
// announced.
TEST_F(NetworkGatewayTest, CapsBodiesAt32MiB)
{
    NetworkGateway gateway(options());
    ServerReply huge(200, QByteArray(32 * 1024 * 1024 + 1, 'z'));
    huge.untilClose = true;
    server->route("/huge", huge);
    EXPECT_EQ(networkErrorOf(server->url(u"/huge"_s)),
              QStringLiteral("The server's answer is larger than 32 MiB."));
}

// transferTimeout ends a reply that sends nothing and one that announces 100 bytes and stalls.
// requestTimeout alone also ends a stalled request.
TEST_F(NetworkGatewayTest, StalledAnswersTimeOut)
{
    ServerReply stalled;
    stalled.stall = true;
    server->route("/stall", stalled);
    ServerReply trickle(200);
    trickle.withHeader("Content-Length", "100");
    trickle.stall = true;
    server->route("/trickle", trickle);

    {
        // Each gateway lives in its own block, so the second starts with only its own timeout
        // changed.
        auto quick = options();
        quick.transferTimeout = 200ms;
        NetworkGateway gateway(quick);
        EXPECT_EQ(networkErrorOf(server->url(u"/stall"_s)), QStringLiteral("The request timed out."));
        EXPECT_EQ(networkErrorOf(server->url(u"/trickle"_s)), QStringLiteral("The request timed out."));
    }
    {
        auto quick = options();
        quick.requestTimeout = 300ms;
        NetworkGateway gateway(quick);
        EXPECT_EQ(networkErrorOf(server->url(u"/stall"_s)), QStringLiteral("The request timed out."));
    }
}

// Clearing caCertificatesForTesting leaves only the system roots, which lack the certificate made
// for the test. The handshake then fails with a message mentioning SSL.
TEST_F(NetworkGatewayTest, UntrustedCertificatesFail)
{
    auto systemRoots = options();
    systemRoots.caCertificatesForTesting.clear();
    NetworkGateway gateway(systemRoots);
    server->route("/hello", ServerReply(200, "must not arrive"));
    const QString message = networkErrorOf(server->url(u"/hello"_s));
    EXPECT_TRUE(message.contains(QLatin1String("SSL"), Qt::CaseInsensitive)) << message.toStdString();
}

// Only three requests reach the server. The second public fetch comes from the cache, while both
// fetches carrying an Authorization header go to the server.
TEST_F(NetworkGatewayTest, CachesPublicAnswersButNotTokenOnes)
{
    NetworkGateway gateway(options());
    server->route("/public", ServerReply(200, "public").withHeader("Cache-Control", "max-age=3600"));
    server->route("/private", ServerReply(200, "private").withHeader("Cache-Control", "max-age=3600"));

    EXPECT_EQ(fetch(server->url(u"/public"_s)), "public");
    EXPECT_EQ(fetch(server->url(u"/public"_s)), "public");
    const HttpHeaders token = {{"Authorization", "Discogs token=secret"}};
    EXPECT_EQ(fetch(server->url(u"/private"_s), token), "private");
    EXPECT_EQ(fetch(server->url(u"/private"_s), token), "private");

    QList<QByteArray> paths;
    for (const auto &request : server->requests())
        paths.append(request.path);
    EXPECT_EQ(paths, (QList<QByteArray>{"/public", "/private", "/private"}));
}

// shutdown ends the stalled request in flight with CancelledError, makes later fetches fail with
// NetworkError, and is called a second time at the end.
TEST_F(NetworkGatewayTest, ShutdownUnblocksWaitingCallersAndRefusesNewOnes)
{
    NetworkGateway gateway(options());
    ServerReply stalled;
    stalled.stall = true;
    server->route("/stall", stalled);

    // Calls HTTP::data directly on an async thread instead of through fetch, so the main thread
    // can call shutdown while the request waits.
    auto future = std::async(std::launch::async, [&] { return HTTP::data(server->url(u"/stall"_s), {}); });
    QElapsedTimer clock;
    clock.start();
    while (server->requests().isEmpty() && clock.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    gateway.shutdown();
    EXPECT_THROW(future.get(), CancelledError);
    EXPECT_THROW(fetch(server->url(u"/stall"_s)), NetworkError);
    gateway.shutdown();
}

// A compressed answer is decompressed within the body limit, and a failure names its cause.
TEST_F(NetworkGatewayTest, CompressedAnswersAreBoundedOnceDecompressed)
{
    // The routes cover gzip, raw deflate without a header, and zlib-wrapped deflate. For the last,
    // qCompress output loses its four-byte length prefix.
    NetworkGateway gateway(options());
    const QByteArray json = R"({"results": []})";
    server->route("/gzip", ServerReply(200, compressed(json)).withHeader("Content-Encoding", "gzip"));
    server->route("/raw",
        ServerReply(200, compressed(json, -MAX_WBITS)).withHeader("Content-Encoding", "deflate"));
    server->route("/zlib", ServerReply(200, qCompress(json).mid(4)).withHeader("Content-Encoding", "deflate"));
    // Zeros compressed about 1000:1: 30 MiB are within the limit, 33 MiB not.
    const QByteArray within = compressed(QByteArray(30 * 1024 * 1024, '\0'));
    server->route("/within", ServerReply(200, within).withHeader("Content-Encoding", "gzip"));
    server->route("/bomb", ServerReply(200, compressed(QByteArray(33 * 1024 * 1024, '\0')))
            .withHeader("Content-Encoding", "gzip"));
    server->route("/damaged", ServerReply(200, "not compressed at all").withHeader("Content-Encoding", "gzip"));
    // The first 40 bytes of a gzip stream form a valid start that ends too soon.
    server->route("/cut", ServerReply(200, compressed(QByteArray(100'000, 'x')).first(40))
            .withHeader("Content-Encoding", "gzip"));
    server->route("/brotli", ServerReply(200, "\x0b\x02\x80{}\x03").withHeader("Content-Encoding", "br"));

    EXPECT_EQ(fetch(server->url(u"/gzip"_s)), json);
    EXPECT_EQ(fetch(server->url(u"/raw"_s)), json);
    EXPECT_EQ(fetch(server->url(u"/zlib"_s)), json);
    // The 30 MiB of zeros travel as under 64 KiB, so only the decompressed size can reach the
    // limit.
    EXPECT_LT(within.size(), 64 * 1024);
    EXPECT_EQ(fetch(server->url(u"/within"_s)), QByteArray(30 * 1024 * 1024, '\0'));
    EXPECT_EQ(networkErrorOf(server->url(u"/bomb"_s)),
        QStringLiteral("The server's answer is larger than 32 MiB once decompressed."));
    // A body that is not gzip at all, a stream cut short, and a br-encoded answer all fail with
    // the same message.
    for (const char *path : { "/damaged", "/cut", "/brotli" }) {
        SCOPED_TRACE(path);
        EXPECT_EQ(networkErrorOf(server->url(QString::fromLatin1(path))),
            QStringLiteral("The server's answer could not be decompressed."));
    }
    // Vorla asks for what it can decompress itself.
    EXPECT_EQ(headerValue(server->requests().constFirst().headers, "Accept-Encoding"), "gzip, deflate");
}

// However a connection fails, the error says why.
TEST_F(NetworkGatewayTest, ConnectionFailuresNameTheirCause)
{
    // A reply promising 1000 bytes but carrying fewer before closing must be reported as a closed
    // connection.
    NetworkGateway gateway(options());
    ServerReply cut(200, "only part");
    cut.withHeader("Content-Length", "1000");
    server->route("/cut", cut);
    EXPECT_EQ(networkErrorOf(server->url(u"/cut"_s)),
        QStringLiteral("The server closed the connection before its answer was complete."));

    // A port is taken from a listening QTcpServer and then freed, so a connection to it is
    // refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QUrl refused(QStringLiteral("https://127.0.0.1:%1/x").arg(closed.serverPort()));
    closed.close();
    EXPECT_EQ(networkErrorOf(refused), QStringLiteral("The server refused the connection."));
}

// Earlier builds let Qt decompress answers, and its cache may keep them decompressed under
// their encoding's name: they are still read.
TEST_F(NetworkGatewayTest, ACachedAnswerKeptDecompressedIsStillRead)
{
    // A cache entry is written straight into the fixture's cache directory before any gateway
    // exists. It is labelled gzip but holds plain JSON. The gateway must return it as stored, and
    // no request may reach the server.
    const QUrl url = server->url(u"/cached"_s);
    {
        QNetworkDiskCache cache;
        cache.setCacheDirectory(this->cache.path());
        QNetworkCacheMetaData metaData;
        metaData.setUrl(url);
        metaData.setRawHeaders({ { "Content-Encoding", "gzip" }, { "Content-Type", "application/json" },
            { "Cache-Control", "max-age=3600" } });
        metaData.setExpirationDate(QDateTime::currentDateTimeUtc().addSecs(3600));
        metaData.setLastModified(QDateTime::currentDateTimeUtc());
        metaData.setSaveToDisk(true);
        // prepare hands out the device the body is written to, and insert commits it. The block
        // ends the writing cache's lifetime before the gateway is built.
        QIODevice *device = cache.prepare(metaData);
        ASSERT_TRUE(device);
        device->write(R"({"results": []})");
        cache.insert(device);
    }
    NetworkGateway gateway(options());
    server->route("/cached", ServerReply(200, "from the server"));
    EXPECT_EQ(fetch(url), R"({"results": []})");
    EXPECT_TRUE(server->requests().isEmpty());
}

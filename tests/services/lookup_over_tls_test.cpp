// Whole lookups over real TLS: the services' own hosts are answered by a server on 127.0.0.1,
// and every other host an answer may name by a second server, whose requests are counted.
#include "services/metadata_service.h"

#include "core/error.h"
#include "services/lookup_error.h"
#include "services/network_gateway.h"
#include "support/scripted_transport.h"
#include "support/tls_server.h"

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace vorla;
using vorla::test::offMainThread;
using vorla::test::ServerReply;
using vorla::test::TlsServer;
using vorla::test::TlsServerTest;
using vorla::test::VirtualLimiterTime;

namespace {

// The release id that the MusicBrainz cases ask for. Routes built from it must match the service's
// request path exactly, including the query string.
const QString kMBID = u"0f3b7c2a-5d1e-4c8b-9a6f-1e2d3c4b5a69"_s;

// A cover of about 40 KB: noise, so that half of it is half of a picture.
QByteArray noisyJPEG()
{
    // Giving every pixel a random blue value keeps JPEG from compressing much. The file then stays
    // well above the 20,000 bytes that ACoverCutShortIsNoCover asserts before it halves it.
    QImage image(300, 300, QImage::Format_RGB32);
    // A fixed seed gives the same bytes on every run, so comparisons against coverImageData are
    // repeatable.
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, int(random.bounded(256))));
    }
    QByteArray bytes;
    // Saving through a QBuffer over bytes keeps the encoded JPEG in memory; no file is written.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

QByteArray discogsRelease(const QString &coverURL, const QString &uri = {})
{
    QByteArray json = R"({"id": 1, "title": "T", "images": [{"type": "primary", "uri": ")"
        + coverURL.toUtf8() + R"("}])";
    // The uri field goes after the images array, before the closing brace added on return.
    if (!uri.isEmpty())
        json += R"(, "uri": ")" + uri.toUtf8() + '"';
    return json + '}';
}

// A fixture with two local TLS servers. services answers every host the lookups are meant to use.
// foreign answers hosts that an answer may name but that must never be asked, and its request list
// is the evidence.
class LookupOverTlsTest : public TlsServerTest
{
protected:
    void SetUp() override
    {
        TlsServerTest::SetUp();
        // If the base setup failed fatally, startServer must not run.
        if (HasFatalFailure())
            return;
        services = startServer();
        foreign = startServer();
        NetworkGateway::Options options = this->options();
        for (const char *host : { "api.discogs.com", "musicbrainz.org", "coverartarchive.org",
                 "i.discogs.com", "ia800.us.archive.org" })
            options.localHostsForTesting.insert(QString::fromLatin1(host), services->port());
        // discogs.com.evil.example begins with a Discogs name but is mapped to the foreign server,
        // so any request to it shows up in foreign's request list.
        for (const char *host : { "evil.example", "localhost", "discogs.com.evil.example" })
            options.localHostsForTesting.insert(QString::fromLatin1(host), foreign->port());
        // The gateway is created only after both host lists are in the options it receives.
        gateway = std::make_unique<NetworkGateway>(options);
    }

    // The services' server's requests for these paths.
    QList<QByteArray> servicesAsked() const
    {
        // Only the paths, in request order with repeats kept, so tests can count or look for a
        // path.
        QList<QByteArray> paths;
        for (const auto &request : services->requests())
            paths.append(request.path);
        return paths;
    }

    std::unique_ptr<TlsServer> services;
    std::unique_ptr<TlsServer> foreign;
    std::unique_ptr<NetworkGateway> gateway;
    VirtualLimiterTime time;
    // A Discogs token is given and the second argument, the MusicBrainz fallback, is on (the
    // gather test passes useMusicBrainz there). A lookup that finds nothing on Discogs therefore
    // goes on to MusicBrainz.
    MetadataService service { u"token"_s, true };
    // Built once per test by noisyJPEG and served whole or cut by the routes.
    const QByteArray cover = noisyJPEG();
};

} // namespace

// Discogs took the token and found nothing; MusicBrainz refused. Its refusal is its own: the
// collector is not sent to a token that works.
TEST_F(LookupOverTlsTest, AMusicBrainzRefusalNamesMusicBrainzAndItsStatus)
{
    // Both refusal statuses must give the same MusicBrainz message, each with its own number.
    for (const int status : { 401, 403 }) {
        SCOPED_TRACE(status);
        // The Discogs search finds nothing, so the lookup moves on to MusicBrainz, whose release
        // search gets the refusal. Any other path returns nullopt from the handler.
        services->setHandler([status](const QByteArray &path) -> std::optional<ServerReply> {
            if (path.startsWith("/database/search"))
                return ServerReply(200, R"({"results": []})");
            if (path.startsWith("/ws/2/release"))
                return ServerReply(status, "refused");
            return std::nullopt;
        });
        // The lambda turns each outcome into one string, so a single comparison covers the error
        // kind, the text and the case where nothing was thrown.
        const QString words = offMainThread([this]() -> QString {
            try {
                service.lookup(u"4006381333931"_s, {});
            } catch (const LookupError &error) {
                // A token kind is prefixed, so the comparison fails if the refusal were classed as
                // unauthorized or missingToken, even when the text matches.
                if (error.kind() == LookupError::Kind::unauthorized
                    || error.kind() == LookupError::Kind::missingToken)
                    return u"token error: "_s + QString::fromUtf8(error.what());
                return QString::fromUtf8(error.what());
            } catch (const std::exception &error) {
                return u"unexpected: "_s + QString::fromUtf8(error.what());
            }
            return u"no error"_s;
        });
        EXPECT_EQ(words, u"MusicBrainz refused the request (HTTP %1)."_s.arg(status));
    }
    // The lookup never reaches a host outside the services' own list.
    EXPECT_TRUE(foreign->requests().isEmpty());
}

// Half a JPEG decodes, grey below; cut on any of these roads it is no cover, and the next
// address is tried. On the refresher's road a cut cover leaves the record's own cover alone.
TEST_F(LookupOverTlsTest, ACoverCutShortIsNoCover)
{
    // Halving means something only for a large file; a 20,000-byte cover leaves 10,000 bytes and a
    // real cut.
    ASSERT_GT(cover.size(), 20'000);
    // Half the bytes with untilClose set: the "closed without a length" case, where the body ends
    // when the connection closes.
    ServerReply closed(200, cover.left(cover.size() / 2));
    closed.untilClose = true;
    // The whole cover, but sent with brokenChunks set: the "broken chunk" case.
    ServerReply chunks(200, cover);
    chunks.brokenChunks = true;
    const struct
    {
        const char *name;
        ServerReply reply;
    } cases[] = {
        { "closed without a length", closed },
        { "broken chunk", chunks },
        { "file cut short", ServerReply(200, cover.left(cover.size() / 2)) },
        { "shorter than its length",
            ServerReply(200, cover.left(cover.size() / 2))
                .withHeader("Content-Length", QByteArray::number(cover.size())) },
    };
    // The fallback address serves the full cover, so attachCover has a good image to fall back on.
    services->route("/whole.jpg", ServerReply(200, cover));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case puts its own reply on /cut.jpg. The release answer names cut.jpg as its cover,
        // so refreshedMetadata reaches it as well.
        services->route("/cut.jpg", c.reply);
        services->route(
            "/releases/1", ServerReply(200, discogsRelease(u"https://i.discogs.com/cut.jpg"_s)));

        RecordDraft draft;
        draft.coverURL = QUrl(u"https://i.discogs.com/cut.jpg"_s);
        // The draft's own cut address is tried first. coverImageData equals the full cover only if
        // the cut reply was rejected and the fallback was fetched.
        offMainThread([&] {
            service.attachCover(draft, QUrl(u"https://i.discogs.com/whole.jpg"_s), {});
            return 0;
        });
        EXPECT_EQ(draft.coverImageData, cover);

        // Release 1 names only cut.jpg and no fallback is given. The refresh still yields a draft,
        // but with no cover, and coverChanged stays false.
        const std::optional<RecordDraft> refreshed = offMainThread(
            [&] { return service.refreshedMetadata(1, std::nullopt, QString(), {}); });
        ASSERT_TRUE(refreshed);
        EXPECT_FALSE(refreshed->coverImageData);
        EXPECT_FALSE(refreshed->coverChanged);

        const std::optional<QByteArray> thumbnail
            = offMainThread([&]() -> std::optional<QByteArray> {
                  try {
                      // picture either throws Error or returns an empty optional on a failed
                      // download. Both end as nullopt here.
                      return MetadataService::picture(QUrl(u"https://i.discogs.com/cut.jpg"_s), {});
                  } catch (const Error &) {
                      return std::nullopt; // the download failed
                  }
              });
        EXPECT_FALSE(thumbnail);
    }
    // Each case asks for /cut.jpg exactly once in each of its three calls, with no retry. Four
    // cases give 3 × 4 = 12 requests.
    EXPECT_EQ(servicesAsked().count("/cut.jpg"), 3 * std::size(cases));
}

// An answer names a cover or a thumbnail anywhere, or redirects it anywhere: only the
// services' image hosts are asked, over HTTPS on port 443, and the lookup goes on without it.
TEST_F(LookupOverTlsTest, PicturesComeOnlyFromTheServicesImageHosts)
{
    // /c.jpg would answer on the services server too. It is asserted unasked below, so no refused
    // address reached the image host's path by another route.
    services->route("/c.jpg", ServerReply(200, cover));
    // Three redirects that leave the rules: to a foreign host, to the foreign server's own URL,
    // and to port 8443 of an image host.
    services->route(
        "/to-foreign", ServerReply(302).withHeader("Location", "https://evil.example/c.jpg"));
    services->route("/to-local",
        ServerReply(302).withHeader("Location", foreign->url(u"/c.jpg"_s).toEncoded()));
    services->route(
        "/to-port", ServerReply(307).withHeader("Location", "https://i.discogs.com:8443/c.jpg"));
    // Cover Art Archive's front-500 path redirects to an archive.org host on the same server. The
    // last part of the test uses it.
    services->route("/release/" + kMBID.toLatin1() + "/front-500",
        ServerReply(307).withHeader("Location", "https://ia800.us.archive.org/c.jpg"));
    // foreign would serve a cover as well, so only its empty request list shows that it was never
    // asked.
    foreign->route("/c.jpg", ServerReply(200, cover));

    // Each address breaks the rules in one way: a foreign or look-alike host, a non-443 port, user
    // info in the address, or a redirect off the image hosts.
    const QString refused[] = {
        u"https://localhost:8443/c.jpg"_s,
        foreign->url(u"/c.jpg"_s).toString(),
        u"https://evil.example/c.jpg"_s,
        u"https://discogs.com.evil.example/c.jpg"_s,
        u"https://i.discogs.com:8443/c.jpg"_s,
        u"https://user@i.discogs.com/c.jpg"_s,
        u"https://i.discogs.com/to-foreign"_s,
        u"https://i.discogs.com/to-local"_s,
        u"https://i.discogs.com/to-port"_s,
    };
    for (const QString &url : refused) {
        SCOPED_TRACE(url.toStdString());
        // The refused address becomes release 1's primary image.
        services->route("/releases/1", ServerReply(200, discogsRelease(url)));
        const std::optional<RecordDraft> draft = offMainThread(
            [&] { return service.refreshedMetadata(1, std::nullopt, QString(), {}); });
        // The lookup must still succeed without a cover, not fail.
        ASSERT_TRUE(draft);
        EXPECT_FALSE(draft->coverImageData);
        const bool thumbnail = offMainThread([&] {
            try {
                // A thrown Error and an empty optional both count as no thumbnail.
                return MetadataService::picture(QUrl(url), {}).has_value();
            } catch (const Error &) {
                return false;
            }
        });
        EXPECT_FALSE(thumbnail);
    }
    EXPECT_EQ(foreign->requests().size(), 0);
    EXPECT_FALSE(servicesAsked().contains("/c.jpg"));

    // Within the image hosts a redirect is followed: the Cover Art Archive sends covers on to
    // archive.org.
    services->route("/ws/2/release/" + kMBID.toLatin1()
            + "?inc=recordings+labels+artist-credits+genres+release-groups&fmt=json",
        ServerReply(200, R"({"id": ")" + kMBID.toLatin1() + R"(", "title": "T"})"));
    // Only the MusicBrainz id is given. The release is fetched, then
    // coverartarchive.org/release/<id>/front-500, which 307s to ia800.us.archive.org/c.jpg, both
    // served locally.
    const std::optional<RecordDraft> draft = offMainThread(
        [&] { return service.refreshedMetadata(std::nullopt, kMBID, QString(), {}); });
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->coverImageData, cover);
    EXPECT_EQ(foreign->requests().size(), 0);
}

// A release answer about something else than a release id is refused before any cover is
// asked for; one about another release keeps the id asked for, and so its addresses.
TEST_F(LookupOverTlsTest, AMusicBrainzReleaseAnswerKeepsOnlyAReleaseId)
{
    // The exact path the service asks, query string included; the server matches it as a whole.
    const QByteArray path = "/ws/2/release/" + kMBID.toLatin1()
        + "?inc=recordings+labels+artist-credits+genres+release-groups&fmt=json";
    // The answered id is no release id, and its characters would change an address built from it.
    services->route(path, ServerReply(200, R"({"id": "x?y#z/../../@evil.example", "title": "T"})"));
    const QString failure = offMainThread([&]() -> QString {
        try {
            service.refreshedMetadata(std::nullopt, kMBID, QString(), {});
        } catch (const DecodingError &error) {
            return QString::fromUtf8(error.what());
        } catch (const std::exception &error) {
            return u"unexpected: "_s + QString::fromUtf8(error.what());
        }
        return u"no error"_s;
    });
    EXPECT_EQ(
        failure, u"The metadata service's answer could not be read: \"id\" is no release id."_s);
    // Only the release request was made; no cover was asked after the refusal.
    EXPECT_EQ(servicesAsked(), QList<QByteArray> { path });

    // A well-formed id, but for a different release than the one asked.
    const QString other = u"11111111-2222-4333-8444-555555555555"_s;
    services->route(
        path, ServerReply(200, R"({"id": ")" + other.toLatin1() + R"(", "title": "T"})"));
    // The cover is routed only under the asked id. The cover can arrive only if the addresses were
    // built from kMBID, not from the answer's id.
    services->route("/release/" + kMBID.toLatin1() + "/front-500", ServerReply(200, cover));
    const std::optional<RecordDraft> draft = offMainThread(
        [&] { return service.refreshedMetadata(std::nullopt, kMBID, QString(), {}); });
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->musicBrainzID, kMBID);
    EXPECT_EQ(draft->sourceURL, u"https://musicbrainz.org/release/"_s + kMBID);
    EXPECT_EQ(draft->coverImageData, cover);
    EXPECT_EQ(foreign->requests().size(), 0);
}

// An address longer than the reader keeps is not stored or asked for cut.
TEST_F(LookupOverTlsTest, ALongAddressIsNeitherStoredNorAskedForCut)
{
    // 27 characters of prefix, 5,020 c's and ".jpg" give 5,051 characters. A handler below serves
    // any /long/ path, so a shortened request would succeed and be seen.
    const QString longCover = u"https://i.discogs.com/long/"_s + QString(5'020, u'c') + u".jpg"_s;
    // 34 characters of prefix plus 5,012 gives the 5,046 asserted next.
    const QString longPage = u"https://www.discogs.com/release/1-"_s + QString(5'012, u'p');
    ASSERT_EQ(longPage.size(), 5'046);
    services->route("/releases/1", ServerReply(200, discogsRelease(longCover, longPage)));
    // A handler is set alongside the route. Any path starting with /long/ gets the cover; other
    // paths return nullopt from it.
    services->setHandler([this](const QByteArray &path) -> std::optional<ServerReply> {
        if (path.startsWith("/long/"))
            return ServerReply(200, cover);
        return std::nullopt;
    });
    const std::optional<RecordDraft> draft
        = offMainThread([&] { return service.refreshedMetadata(1, std::nullopt, QString(), {}); });
    ASSERT_TRUE(draft);
    // The long uri is not kept or cut. The expected page is the one made from release id 1.
    EXPECT_EQ(draft->sourceURL, u"https://www.discogs.com/release/1"_s);
    EXPECT_FALSE(draft->coverURL);
    EXPECT_FALSE(draft->coverImageData);
    // Only the release was requested; the long cover address was never asked, whole or cut.
    EXPECT_EQ(servicesAsked(), QList<QByteArray> { "/releases/1" });
}

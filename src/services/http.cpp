/*
 * Carries every lookup and picture GET through the one installed transport, which is read under a
 * mutex and swapped by setTransport(). send() refuses anything but an https URL with a host. It
 * then builds the request with the user agent first and the caller's headers after it, waits for
 * the limiter and maps the answer's status to a body or an error, pausing and retrying on 429 and
 * 503. data() and picture() are thin entry points over send(), and the URL helpers vet addresses
 * taken from answers and build request paths.
 */
#include "services/http.h"

#include "core/error.h"
#include "services/lookup_error.h"
#include "services/rate_limiter.h"
#include "services/stoppable_sleep.h"
#include "core/text_util.h"

#include <QHostAddress>

#include <mutex>

namespace vorla {

namespace {

// One request plus two retries: the third 429 or 503 in a row ends the call with an error.
constexpr int kMaxAttempts = 3;

std::mutex transportMutex;
// Handed out as a copy made under the lock, so a request in flight keeps its transport alive even
// if setTransport() replaces it meanwhile.
std::shared_ptr<HttpTransport> currentTransport;

// Replaces the first header with that name, compared case-insensitively, keeping its place. A
// caller's "user-agent" therefore overrides the default User-Agent instead of sending two.
void setHeader(HttpHeaders &headers, const QByteArray &name, const QByteArray &value)
{
    for (auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            header = {name, value};
            return;
        }
    }
    headers.append({name, value});
}

} // namespace

std::optional<QByteArray> headerValue(const HttpHeaders &headers, QByteArrayView name)
{
    for (const auto &header : headers) {
        if (QByteArrayView(header.first).compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return std::nullopt;
}

HttpTransport::~HttpTransport() = default;

// sleepFor() returning false means the stop was requested during the wait.
void HttpTransport::pause(std::chrono::milliseconds duration, std::stop_token stop)
{
    if (!sleepFor(duration, stop))
        throw CancelledError();
}

namespace HTTP {

std::shared_ptr<HttpTransport> setTransport(std::shared_ptr<HttpTransport> transport)
{
    std::lock_guard lock(transportMutex);
    // After the swap, the parameter holds the previous transport, which is what gets returned.
    std::swap(currentTransport, transport);
    return transport;
}

std::shared_ptr<HttpTransport> transport()
{
    std::lock_guard lock(transportMutex);
    return currentTransport;
}

namespace {

QByteArray send(const QUrl &url, const HttpHeaders &headers, RateLimiter *limiter,
    bool (*redirectAllowed)(const QUrl &), std::stop_token stop)
{
    // Case-sensitive on purpose: only what the URL itself reports as "https" is sent.
    if (url.scheme() != QLatin1String("https") || url.host().isEmpty())
        throw LookupError::insecureURL();

    HttpRequest request;
    request.url = url;
    request.limiter = limiter;
    request.redirectAllowed = redirectAllowed;
    request.headers.append({QByteArrayLiteral("User-Agent"), QByteArray(kUserAgent)});
    for (const auto &[name, value] : headers)
        setHeader(request.headers, name, value);

    // Read once, so every retry of this call uses the same transport even if another is installed
    // meanwhile.
    const auto transport = HTTP::transport();
    if (!transport)
        throw NetworkError(QStringLiteral("The network is not available."));

    for (int attempt = 0;; ++attempt) {
        if (limiter)
            limiter->wait(stop);
        // Checked after the limiter's wait, which may be long, and before anything is sent.
        if (stop.stop_requested())
            throw CancelledError();
        const HttpResponse response = transport->send(request, stop);
        const int status = response.status;
        if (status >= 200 && status <= 299)
            return response.body;
        if (status == 401 || status == 403)
            throw LookupError::unauthorized(status);
        if (status == 404)
            throw LookupError::notFound();
        if (status == 429 || status == 503) {
            // Trace for 429: attempt 0 pauses 2 s, attempt 1 pauses 4 s, and attempt 2 throws
            // rateLimited(). A third 503 falls through to http(503).
            if (attempt + 1 < kMaxAttempts) {
                // No Retry-After: 2 s after the first answer, 4 s after the second.
                transport->pause(std::chrono::seconds(2 * attempt + 2), stop);
                continue;
            }
            if (status == 429)
                throw LookupError::rateLimited();
        }
        throw LookupError::http(status);
    }
}

} // namespace

QByteArray data(const QUrl &url, const HttpHeaders &headers, std::stop_token stop)
{
    return send(url, headers, nullptr, nullptr, stop);
}

QByteArray data(
    const QUrl &url, const HttpHeaders &headers, RateLimiter &limiter, std::stop_token stop)
{
    return send(url, headers, &limiter, nullptr, stop);
}

QByteArray picture(const QUrl &url, std::stop_token stop)
{
    if (!URL::isPictureHost(url))
        throw NetworkError(
            QStringLiteral("Pictures are fetched only from the services' own image hosts."));
    try {
        // Passing isPictureHost as the redirect check holds every hop to the same host rule as the
        // first URL.
        return send(url, {}, nullptr, URL::isPictureHost, stop);
    } catch (const LookupError &error) {
        throw error.refusedBy(QStringLiteral("The image host"));
    }
}

} // namespace HTTP

namespace URL {

std::optional<QUrl> https(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = TextUtil::trimmedSpacesAndTabs(*text);
    if (trimmed.isEmpty())
        return std::nullopt;
    // Unlike send(), the scheme is compared here without regard to case.
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    if (url.scheme().toLower() != QLatin1String("https") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

bool isPictureHost(const QUrl &url)
{
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0
        || !url.userInfo().isEmpty() || (url.port() != -1 && url.port() != 443))
        return false;
    // The encoded form: a name in another script is compared as the DNS sees it.
    const QString host = url.host(QUrl::FullyEncoded).toLower();
    // A host that parses as an IP address is refused, so an answer cannot point at a literal
    // address.
    if (host.isEmpty() || !QHostAddress(host).isNull())
        return false;
    // The leading dot matters: "notarchive.org" does not end with ".archive.org" and is refused.
    return host == u"coverartarchive.org" || host == u"archive.org"
        || host.endsWith(QLatin1String(".archive.org"))
        || host.endsWith(QLatin1String(".discogs.com"));
}

QUrl withPath(const QString &root, const QStringList &segments)
{
    QUrl url(root, QUrl::StrictMode);
    QString path = url.path(QUrl::FullyEncoded);
    if (path.endsWith(u'/'))
        path.chop(1);
    for (const QString &segment : segments) {
        // These would climb or leave the path once a server or Qt resolves it.
        if (segment.isEmpty() || segment == u"." || segment == u"..")
            return {};
        // toPercentEncoding escapes "/", "?" and "#", so the segment "a/b" becomes "a%2Fb" and
        // stays a single segment.
        path += u'/' + QString::fromLatin1(QUrl::toPercentEncoding(segment));
    }
    url.setPath(path, QUrl::StrictMode);
    return url;
}

} // namespace URL

} // namespace vorla

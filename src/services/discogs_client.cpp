/*
 * Turns barcodes, typed queries, release ids and tokens into Discogs API requests, and their
 * answers into candidates, drafts or a user name. Every search goes through the private
 * search(Parameters), and every request carries the headers built from the token. The limiter is
 * chosen by whether those headers are empty, so authenticated and anonymous requests wait on
 * different shared limiters. The typed search builds parameter sets from narrow to broad and stops
 * at the first set that returns anything. A malformed address and a release id below 1 both fail
 * as notFound before any request is made.
 */
#include "services/discogs_client.h"

#include "services/barcode.h"
#include "services/lookup_error.h"
#include "services/rate_limiter.h"
#include "services/release_query.h"
#include "core/text_util.h"

#include <QStringList>

namespace vorla {

namespace {

// Merged into every text search, never into barcode searches.
const QMap<QString, QString> kSearchParameters = {
    { QStringLiteral("type"), QStringLiteral("release") },
    { QStringLiteral("format"), QStringLiteral("Vinyl") },
    { QStringLiteral("per_page"), QStringLiteral("40") },
};

// The API root plus a path is parsed strictly, so a malformed baseURL ends as notFound instead of
// a request to a broken address.
QUrl endpoint(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        throw LookupError::notFound();
    return url;
}

} // namespace

HttpHeaders DiscogsClient::headers() const
{
    if (!token || token->isEmpty())
        return {};
    return { { QByteArrayLiteral("Authorization"), "Discogs token=" + token->toUtf8() } };
}

RateLimiter &DiscogsClient::limiter() const
{
    // The choice goes through headers(), so an empty token counts as anonymous, the same as an
    // absent one.
    return headers().isEmpty() ? RateLimiters::discogsAnonymous()
                               : RateLimiters::discogsAuthenticated();
}

QList<ReleaseCandidate> DiscogsClient::search(
    const Parameters &parameters, std::stop_token stop) const
{
    QUrl url = endpoint(baseURL + QStringLiteral("/database/search"));
    // Every reserved character percent-encoded: a bare "+" would reach Discogs as a space.
    QStringList items;
    // QMap iterates its keys sorted, so a text search sends for example
    // "format=Vinyl&per_page=40&q=...&type=release".
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        items.append(QString::fromLatin1(
            QUrl::toPercentEncoding(it.key()) + '=' + QUrl::toPercentEncoding(it.value())));
    url.setQuery(items.join(u'&'), QUrl::StrictMode);
    if (!url.isValid())
        throw LookupError::notFound();

    const HttpHeaders headers = this->headers();
    try {
        // Never more hits than the page asked for, however many the answer holds.
        return parseSearch(HTTP::data(url, headers, limiter(), stop),
            parameters.value(QStringLiteral("per_page"), QStringLiteral("100")).toLongLong());
    } catch (const LookupError &error) {
        // Some searches need a token; say so instead of "rejected token" when there is none.
        if (error.kind() == LookupError::Kind::unauthorized && headers.isEmpty())
            throw LookupError::missingToken();
        // Every other error, and unauthorized with a token present, propagates unchanged.
        throw;
    }
}

QList<ReleaseCandidate> DiscogsClient::searchBarcode(
    const QString &barcode, std::stop_token stop) const
{
    // Variants are tried in order and the first with hits wins. An error from any variant ends the
    // loop. Barcode sets never get kSearchParameters, so hits are not limited to vinyl.
    for (const QString &variant : Barcode::variants(barcode)) {
        const QList<ReleaseCandidate> found
            = search(Parameters { { QStringLiteral("barcode"), variant },
                         { QStringLiteral("type"), QStringLiteral("release") },
                         { QStringLiteral("per_page"), QStringLiteral("25") } },
                stop);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

QList<ReleaseCandidate> DiscogsClient::search(const ReleaseQuery &query, std::stop_token stop) const
{
    QList<Parameters> sets;
    if (!query.catalogNumber.isEmpty()) {
        Parameters set { { QStringLiteral("catno"), query.catalogNumber } };
        if (!query.artist.isEmpty())
            set.insert(QStringLiteral("artist"), query.artist);
        if (!query.label.isEmpty())
            set.insert(QStringLiteral("label"), query.label);
        sets.append(set);
        // A size of at least 2 means artist or label was added. The bare catno set then follows as
        // a broader retry; otherwise it would only repeat the set above.
        if (set.size() >= 2)
            sets.append(Parameters { { QStringLiteral("catno"), query.catalogNumber } });
    }
    if (!query.title.isEmpty()) {
        Parameters set { { QStringLiteral("release_title"), query.title } };
        if (!query.artist.isEmpty())
            set.insert(QStringLiteral("artist"), query.artist);
        sets.append(set);
    }
    // The free-text set always comes last, so even an empty query searches once.
    sets.append(Parameters { { QStringLiteral("q"), query.freeText() } });

    for (Parameters set : uniqued(sets)) {
        // Defaults fill only the names a set lacks, so a set's own values win. Each set is a loop
        // copy, so the stored sets stay unchanged.
        for (auto it = kSearchParameters.begin(); it != kSearchParameters.end(); ++it) {
            if (!set.contains(it.key()))
                set.insert(it.key(), it.value());
        }
        const QList<ReleaseCandidate> found = search(set, stop);
        // Only the hits of the set that found any are sorted by owners.
        if (!found.isEmpty())
            return mostOwnedFirst(found);
    }
    return {};
}

RecordDraft DiscogsClient::release(qint64 id, std::stop_token stop) const
{
    if (id < 1)
        throw LookupError::notFound();
    const QUrl url = endpoint(baseURL + QStringLiteral("/releases/") + QString::number(id));
    return parseRelease(HTTP::data(url, headers(), limiter(), stop));
}

QString DiscogsClient::identity(std::stop_token stop) const
{
    const HttpHeaders headers = this->headers();
    if (headers.isEmpty())
        throw LookupError::missingToken();
    const QUrl url = endpoint(baseURL + QStringLiteral("/oauth/identity"));
    // HTTP::data gets no limiter here, and a missing token is rejected before any request.
    return decodeDIdentity(HTTP::data(url, headers, stop)).username;
}

} // namespace vorla

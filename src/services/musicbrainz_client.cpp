#include "services/musicbrainz_client.h"

#include "services/barcode.h"
#include "services/http.h"
#include "services/lookup_error.h"
#include "services/rate_limiter.h"
#include "services/release_query.h"
#include "core/text_util.h"

#include <QTextBoundaryFinder>
#include <QUrl>

namespace vorla {

bool MusicBrainzClient::isValidID(QStringView text)
{
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return false;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')
                       || (c >= u'A' && c <= u'F'))) {
            return false;
        }
    }
    return true;
}

namespace {

// The characters with a meaning in the service's query syntax, each a whole character.
bool isSyntaxCharacter(QStringView character)
{
    static const QString syntax = QStringLiteral("+-&|!(){}[]^\"~*?:\\/");
    return character.size() == 1 && syntax.contains(character.front());
}

// MusicBrainz reads no token: a 401 or 403 is its own refusal, not the Discogs token's.
QByteArray fetch(const QUrl &url, std::stop_token stop)
{
    try {
        return HTTP::data(url, {}, RateLimiters::musicBrainz(), stop);
    } catch (const LookupError &error) {
        throw error.refusedBy(QStringLiteral("MusicBrainz"));
    }
}

} // namespace

QString MusicBrainzClient::keywords(const QString &text)
{
    // Whole characters: a hyphen carrying a combining mark is not the syntax character.
    QString blanked;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = characters.toNextBoundary(); end != -1;
         start = end, end = characters.toNextBoundary()) {
        const QStringView character = QStringView(text).sliced(start, end - start);
        if (isSyntaxCharacter(character))
            blanked += u' ';
        else
            blanked += character;
    }
    return blanked.split(u' ', Qt::SkipEmptyParts).join(u' ');
}

QString MusicBrainzClient::phrase(const QString &field, const QString &value)
{
    QString escaped = value;
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'"', QStringLiteral("\\\""));
    return field + QStringLiteral(":\"") + escaped + u'"';
}

QList<ReleaseCandidate> MusicBrainzClient::search(const QString &query, std::stop_token stop) const
{
    QUrl url(baseURL + QStringLiteral("/release"), QUrl::StrictMode);
    if (!url.isValid())
        throw LookupError::notFound();
    // A bare "+" reaches the service as a space, so the title "+" would be searched as
    // release:" ": it goes as %2B, like every other reserved character but ":" and "/".
    url.setQuery(QStringLiteral("query=")
            + QString::fromLatin1(QUrl::toPercentEncoding(query, QByteArrayLiteral(":/")))
            + QStringLiteral("&fmt=json&limit=25"),
        QUrl::StrictMode);
    if (!url.isValid())
        throw LookupError::notFound();
    return parseSearch(fetch(url, stop));
}

QList<ReleaseCandidate> MusicBrainzClient::searchBarcode(
    const QString &barcode, std::stop_token stop) const
{
    for (const QString &variant : Barcode::variants(barcode)) {
        const QList<ReleaseCandidate> found = search(QStringLiteral("barcode:") + variant, stop);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

QList<ReleaseCandidate> MusicBrainzClient::search(
    const ReleaseQuery &query, std::stop_token stop) const
{
    // The label is never searched here.
    QStringList texts;
    const auto withArtist = [&query](QString clause) {
        if (!query.artist.isEmpty())
            clause += QStringLiteral(" AND ") + phrase(QStringLiteral("artist"), query.artist);
        return clause;
    };
    if (!query.catalogNumber.isEmpty())
        texts.append(withArtist(phrase(QStringLiteral("catno"), query.catalogNumber)));
    if (!query.title.isEmpty())
        texts.append(withArtist(phrase(QStringLiteral("release"), query.title)));
    texts.append(keywords(query.freeText()));

    for (const QString &text : uniqued(texts)) {
        if (text.isEmpty())
            continue;
        const QList<ReleaseCandidate> found = search(text, stop);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

RecordDraft MusicBrainzClient::release(const QString &id, std::stop_token stop) const
{
    if (!isValidID(id))
        throw LookupError::notFound();
    QUrl url = URL::withPath(baseURL, { QStringLiteral("release"), id });
    if (url.isEmpty())
        throw LookupError::notFound();
    url.setQuery(
        QStringLiteral("inc=recordings+labels+artist-credits+genres+release-groups&fmt=json"),
        QUrl::StrictMode);
    if (!url.isValid())
        throw LookupError::notFound();
    RecordDraft draft = parseRelease(fetch(url, stop));
    // An answer about another release (one merged into it) is kept under the id asked for.
    if (draft.musicBrainzID->compare(id, Qt::CaseInsensitive) != 0)
        identify(draft, id);
    return draft;
}

} // namespace vorla

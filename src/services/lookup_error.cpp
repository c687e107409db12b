/*
 * Builds the user's message for each kind when the error is constructed. The status code is kept
 * only for http, unauthorized and refused, and the service only for refused, so for any other kind
 * statusCode() reads 0 and service() reads empty, whatever was passed in.
 */
#include "services/lookup_error.h"

namespace vorla {

LookupError::LookupError(Kind kind, qint64 statusCode, QString service)
    : Error(errorDescription(kind, statusCode, service))
    , m_kind(kind)
    , m_statusCode(kind == Kind::http || kind == Kind::unauthorized || kind == Kind::refused
              ? statusCode
              : 0)
    , m_service(kind == Kind::refused ? std::move(service) : QString())
{
}

QString LookupError::errorDescription(Kind kind, qint64 statusCode, const QString &service)
{
    // Every Kind returns here. A value outside the enum has no case and reaches Q_UNREACHABLE.
    switch (kind) {
    case Kind::http:
        return QStringLiteral("The metadata service returned an error (HTTP %1).").arg(statusCode);
    case Kind::missingToken:
        return QStringLiteral(
            "Discogs requires a personal access token for this request. Add one in Settings.");
    case Kind::unauthorized:
        return QStringLiteral("Discogs rejected the access token. Check it in Settings.");
    case Kind::rateLimited:
        return QStringLiteral(
            "The metadata service is rate limiting requests. Wait a moment and try again.");
    case Kind::notFound:
        return QStringLiteral("The release could not be found.");
    case Kind::insecureURL:
        return QStringLiteral("Refusing to make a non-HTTPS request.");
    case Kind::refused:
        // With "MusicBrainz" and 403 the message reads "MusicBrainz refused the request (HTTP
        // 403)."
        return QStringLiteral("%1 refused the request (HTTP %2).").arg(service).arg(statusCode);
    }
    Q_UNREACHABLE();
}

} // namespace vorla

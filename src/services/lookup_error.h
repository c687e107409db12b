// The error the request routine and the lookup clients raise themselves; what() is the
// message shown to the user as it stands.
#pragma once

#include "core/error.h"

#include <QString>
#include <QtGlobal>

namespace vorla {

class LookupError : public Error
{
public:
    enum class Kind {
        http,
        missingToken,
        unauthorized,
        rateLimited,
        notFound,
        insecureURL,
        refused,
    };

    explicit LookupError(Kind kind, qint64 statusCode = 0, QString service = {});

    // An answer with this status code; 0 means the answer was not an HTTP response.
    static LookupError http(qint64 statusCode) { return LookupError(Kind::http, statusCode); }
    static LookupError missingToken() { return LookupError(Kind::missingToken); }
    // A 401 or 403 of Discogs, which reads the collector's token.
    static LookupError unauthorized(qint64 statusCode = 401)
    {
        return LookupError(Kind::unauthorized, statusCode);
    }
    static LookupError rateLimited() { return LookupError(Kind::rateLimited); }
    static LookupError notFound() { return LookupError(Kind::notFound); }
    static LookupError insecureURL() { return LookupError(Kind::insecureURL); }
    // A 401 or 403 of a service that takes no token of the collector's (MusicBrainz, an image
    // host): nothing in Settings would change it.
    static LookupError refused(const QString &service, qint64 statusCode)
    {
        return LookupError(Kind::refused, statusCode, service);
    }

    // This error as a service that reads no token of the collector's raises it: its 401 or 403
    // is that service's refusal, with nothing in Settings to change.
    LookupError refusedBy(const QString &service) const
    {
        return m_kind == Kind::unauthorized ? refused(service, m_statusCode) : *this;
    }

    static QString errorDescription(Kind kind, qint64 statusCode = 0, const QString &service = {});

    Kind kind() const { return m_kind; }
    // The answer's status for http, unauthorized and refused.
    qint64 statusCode() const { return m_statusCode; }
    // The service that refused, for refused.
    const QString &service() const { return m_service; }

    // Compares the case and, for http and refused, the code (and the service).
    bool operator==(const LookupError &other) const
    {
        if (m_kind != other.m_kind)
            return false;
        if (m_kind == Kind::refused)
            return m_statusCode == other.m_statusCode && m_service == other.m_service;
        return m_kind != Kind::http || m_statusCode == other.m_statusCode;
    }

private:
    Kind m_kind;
    qint64 m_statusCode;
    QString m_service;
};

} // namespace vorla

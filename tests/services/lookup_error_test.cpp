/*
 * Checks the text, equality and base class of LookupError, the error a metadata lookup reports.
 * The first test pins each factory's message word for word, the second shows which status codes
 * count when two errors are compared and how refusedBy rewrites an error, and the last catches one
 * as the general Error type.
 */
#include "services/lookup_error.h"

#include <gtest/gtest.h>

using namespace vorla;

TEST(LookupError, MessagesAreExact)
{
    // An HTTP code is printed exactly as given, 0 and negative values included. This is why the
    // table has 503, 0 and -7.
    const struct {
        LookupError error;
        const char *message;
    } cases[] = {
        {LookupError::http(503), "The metadata service returned an error (HTTP 503)."},
        {LookupError::http(0), "The metadata service returned an error (HTTP 0)."},
        {LookupError::http(-7), "The metadata service returned an error (HTTP -7)."},
        {LookupError::missingToken(),
         "Discogs requires a personal access token for this request. Add one in Settings."},
        {LookupError::unauthorized(), "Discogs rejected the access token. Check it in Settings."},
        {LookupError::rateLimited(),
         "The metadata service is rate limiting requests. Wait a moment and try again."},
        {LookupError::notFound(), "The release could not be found."},
        {LookupError::insecureURL(), "Refusing to make a non-HTTPS request."},
        {LookupError::refused(QStringLiteral("MusicBrainz"), 403),
         "MusicBrainz refused the request (HTTP 403)."},
        {LookupError::refused(QStringLiteral("The image host"), 401),
         "The image host refused the request (HTTP 401)."},
    };
    // The message doubles as the trace label, so a failure names the case it came from.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_STREQ(c.error.what(), c.message);
    }
}

TEST(LookupError, EqualityComparesCaseAndHttpCode)
{
    EXPECT_EQ(LookupError::http(404), LookupError::http(404));
    EXPECT_NE(LookupError::http(404), LookupError::http(500));
    EXPECT_NE(LookupError::http(404), LookupError::notFound());
    // The code counts in equality for http and refused, but not here. A rate-limit error with code
    // 12 equals the bare one.
    EXPECT_EQ(LookupError::rateLimited(), LookupError(LookupError::Kind::rateLimited, 12));
    EXPECT_EQ(LookupError::http(429).statusCode(), 429);
    EXPECT_EQ(LookupError::unauthorized(403), LookupError::unauthorized());
    // An unauthorized error still carries its 403 for statusCode, even though equality ignores it.
    EXPECT_EQ(LookupError::unauthorized(403).statusCode(), 403);
    // refusedBy turns an unauthorized error into a refused one, keeping its code and taking the
    // service name. Both the code and the name then count when comparing.
    const LookupError refused
        = LookupError::unauthorized(403).refusedBy(QStringLiteral("MusicBrainz"));
    EXPECT_EQ(refused, LookupError::refused(QStringLiteral("MusicBrainz"), 403));
    EXPECT_NE(refused, LookupError::refused(QStringLiteral("MusicBrainz"), 401));
    EXPECT_NE(refused, LookupError::refused(QStringLiteral("The image host"), 403));
    // An error of any other kind, such as notFound, comes back from refusedBy unchanged.
    EXPECT_EQ(LookupError::notFound().refusedBy(QStringLiteral("MusicBrainz")),
        LookupError::notFound());
}

TEST(LookupError, IsAVorlaError)
{
    // Caught through the Error base class, where message() gives the same text as what().
    try {
        throw LookupError::notFound();
    } catch (const Error &error) {
        EXPECT_EQ(error.message(), QStringLiteral("The release could not be found."));
    }
}

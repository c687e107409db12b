/*
 * Prints what one MetadataService returns for a typed line or barcode: a line saying which sources
 * are enabled, the number of candidates with up to eight of them, then the full details of the
 * first candidate. A text of eight or more characters, all digits, goes to the barcode lookup. Any
 * other text is parsed into a ReleaseQuery and searched, unless its free text is empty. Every
 * field passes through inLine, so no server text can start a line of its own. A failure prints one
 * "Error: " line, and the command's status stays 0 either way.
 */
#include "app/commands/lookup_command.h"

#include "app/commands/debug_hooks.h"
#include "core/error.h"
#include "services/barcode.h"
#include "services/metadata_service.h"
#include "services/release_query.h"

#include <QTextStream>

namespace vorla {

namespace DebugHooks {

namespace {

const QString kDash = QStringLiteral(" \u2014 ");

// Nothing but digits, at least 8 of them.
bool isBarcode(const QString &text)
{
    // Comparing the digit count with the text's length is what rules out separators: for "CW 207"
    // the digits give 3 against 6 characters, so the text is searched instead of looked up.
    const QString digits = Barcode::digits(text);
    return digits.size() >= 8 && digits.size() == text.size();
}

QString sourceName(MetadataSource source)
{
    // Any source other than Discogs is labelled MusicBrainz.
    return source == MetadataSource::discogs ? QStringLiteral("Discogs")
                                             : QStringLiteral("MusicBrainz");
}

void printCandidate(const ReleaseCandidate &c, QTextStream &out)
{
    out << "  [" << sourceName(c.source) << "] " << inLine(c.artist) << kDash << inLine(c.title)
        << " (" << (c.year ? QString::number(*c.year) : QStringLiteral("?")) << ") "
        << inLine(c.format) << " | " << inLine(c.label) << ' ' << inLine(c.catalogNumber) << " | "
        << inLine(c.country) << '\n';
}

void printDraft(const RecordDraft &d, QTextStream &out)
{
    out << '\n'
        << "Details: " << inLine(d.artist) << kDash << inLine(d.title) << ' '
        << (d.year ? QString::number(*d.year) : QString()) << '\n';
    out << "  Label: " << inLine(d.label) << ' ' << inLine(d.catalogNumber)
        << "  Format: " << inLine(d.format) << "  Country: " << inLine(d.country) << '\n';
    out << "  Genres: " << inLine(d.genres.join(QStringLiteral(", ")))
        << "  Styles: " << inLine(d.styles.join(QStringLiteral(", "))) << '\n';
    out << "  Barcode: " << inLine(d.barcode)
        << "  Source: " << inLine(d.sourceURL.value_or(QStringLiteral("-"))) << '\n';
    if (d.coverImageData)
        out << "  Cover: " << d.coverImageData->size() << " bytes\n";
    else
        out << "  Cover: none\n";
    for (const Track &track : d.tracks)
        out << "    " << inLine(track.position) << '\t' << inLine(track.title) << '\t'
            << inLine(track.duration) << '\n';
}

} // namespace

void printLookup(
    const MetadataService &service, const QString &text, QTextStream &out, std::stop_token stop)
{
    // A token that is present but empty counts as off, like no token at all.
    const bool hasToken = service.discogsToken && !service.discogsToken->isEmpty();
    out << "Sources: Discogs=" << (hasToken ? "on" : "off (no token)")
        << " MusicBrainz=" << (service.useMusicBrainz ? "true" : "false") << '\n';

    QList<ReleaseCandidate> candidates;
    try {
        if (isBarcode(text)) {
            candidates = service.lookup(text, stop);
        } else {
            const ReleaseQuery query = ReleaseQuery::parse(text);
            if (!query.freeText().isEmpty())
                candidates = service.search(query, stop);
        }
    } catch (const Error &error) {
        out << "Error: " << inLine(error.message()) << '\n';
        // Returns before the count line, so a failed lookup prints only the sources line and the
        // error.
        return;
    }

    out << candidates.size() << " result(s)\n";
    // The count line gives every candidate, but at most eight are listed: 20 results print "20
    // result(s)" and eight lines.
    for (qsizetype i = 0; i < std::min<qsizetype>(candidates.size(), 8); ++i)
        printCandidate(candidates[i], out);
    // With no candidates there is nothing to ask details of; an empty query ends here too, after
    // "0 result(s)".
    if (candidates.isEmpty())
        return;

    try {
        // Only the first candidate, the one the service ranked first, is fetched in full; its
        // failure leaves the listed candidates in place above the error line.
        printDraft(service.details(candidates.first(), stop), out);
    } catch (const Error &error) {
        out << "Error: " << inLine(error.message()) << '\n';
    }
}

int lookup(const QString &text, QTextStream &out)
{
    // Uses the default stop token, which is never requested, so the lookup runs to its end.
    printLookup(MetadataService::current(), text, out);
    return 0;
}

} // namespace DebugHooks

} // namespace vorla

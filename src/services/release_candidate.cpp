/*
 * Gives ReleaseCandidate its helpers: a text round trip for MetadataSource, a hash that covers the
 * fields the defaulted == compares, a cleaning pass for display and storage, and the mapping into
 * a RecordDraft. storable() and draftFromCandidate() both send the year through
 * NumberText::releaseYear.
 */
#include "services/release_candidate.h"

#include "core/number_text.h"
#include "core/text_util.h"
#include "models/record_draft.h"

#include <QHashFunctions>

namespace vorla {

QString rawValue(MetadataSource source)
{
    // Anything but discogs maps to "musicBrainz", which covers both enumerators.
    return source == MetadataSource::discogs ? QStringLiteral("discogs")
                                             : QStringLiteral("musicBrainz");
}

// The match is exact and case-sensitive; any other text, empty included, gives nullopt.
std::optional<MetadataSource> metadataSourceFromRawValue(QStringView text)
{
    if (text == u"discogs")
        return MetadataSource::discogs;
    if (text == u"musicBrainz")
        return MetadataSource::musicBrainz;
    return std::nullopt;
}

namespace {

template <typename T>
size_t hashOptional(size_t seed, const std::optional<T> &value)
{
    // The 1 or 0 tag makes an absent value hash differently from a present one.
    return value ? qHashMulti(seed, 1, *value) : qHashMulti(seed, 0);
}

} // namespace

size_t qHash(const ReleaseCandidate &c, size_t seed)
{
    // Every field compared by == is hashed, so equal candidates hash alike; a new field must be
    // added here too.
    seed = qHashMulti(seed, rawValue(c.source), c.sourceID, c.title, c.artist);
    seed = hashOptional(seed, c.year);
    seed = qHashMulti(seed, c.label, c.catalogNumber, c.format, c.country, c.barcode);
    seed = hashOptional(seed, c.thumbnailURL);
    seed = hashOptional(seed, c.coverURL);
    seed = hashOptional(seed, c.webURL);
    return hashOptional(seed, c.owners);
}

ReleaseCandidate storable(ReleaseCandidate candidate)
{
    candidate.year = NumberText::releaseYear(candidate.year);
    // Only these eight texts are cleaned; the addresses and owners pass unchanged.
    for (QString *text : { &candidate.sourceID, &candidate.title, &candidate.artist,
             &candidate.label, &candidate.catalogNumber, &candidate.format, &candidate.country,
             &candidate.barcode })
        *text = TextUtil::withoutControlCharacters(*text);
    return candidate;
}

RecordDraft draftFromCandidate(const ReleaseCandidate &candidate)
{
    RecordDraft draft;
    draft.title = candidate.title;
    draft.artist = candidate.artist;
    draft.label = candidate.label;
    draft.catalogNumber = candidate.catalogNumber;
    draft.format = candidate.format;
    draft.country = candidate.country;
    draft.barcode = candidate.barcode;
    draft.coverURL = candidate.coverURL;
    draft.year = NumberText::releaseYear(candidate.year);
    // sourceURL is left untouched when there is no web address, and is otherwise stored
    // percent-encoded.
    if (candidate.webURL)
        draft.sourceURL = candidate.webURL->toString(QUrl::FullyEncoded);
    // A Discogs id is read as a decimal integer into discogsReleaseID; a MusicBrainz id is kept as
    // text. The thumbnail address and owners are not carried over.
    if (candidate.source == MetadataSource::discogs)
        draft.discogsReleaseID = NumberText::decimalInteger(candidate.sourceID);
    else
        draft.musicBrainzID = candidate.sourceID;
    return draft;
}

} // namespace vorla

/*
 * Moves data between records and drafts in both directions. The constructor copies every property
 * of a record, including cover bytes read from the store on demand. storable() cleans a copy of
 * the draft. apply() always runs storable() before applyStorable(), which writes each field
 * through the record's setters and then decides whether the cover is replaced.
 */
#include "models/record_draft.h"

#include "models/record.h"
#include "core/number_text.h"
#include "core/text_util.h"

namespace vorla {

namespace {

bool isBlank(const QString &text)
{
    return TextUtil::trimmedSpacesAndTabs(text).isEmpty();
}

void keepOneLine(QString &text)
{
    text = TextUtil::withoutControlCharacters(text);
}

void keepOneLine(std::optional<QString> &text)
{
    if (text)
        keepOneLine(*text);
}

// An entry that held nothing but control characters is no entry.
void keepOneLine(QStringList &list)
{
    // Walks backwards so that remove(i) never shifts an entry not yet visited. An entry that was
    // already empty stays; one emptied by the cleaning goes, so a list of one entry holding only a
    // control character becomes empty.
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        const bool wasEmpty = list[i].isEmpty();
        keepOneLine(list[i]);
        if (list[i].isEmpty() && !wasEmpty)
            list.remove(i);
    }
}

} // namespace

PreparedDraftCover PreparedDraftCover::prepare(const QByteArray &source)
{
    return PreparedDraftCover { source, Record::prepareCover(source) };
}

RecordDraft::RecordDraft(const Record &record)
    : title(record.title())
    , artist(record.artist())
    , year(record.year())
    , label(record.label())
    , catalogNumber(record.catalogNumber())
    , format(record.format())
    , country(record.country())
    , genres(record.genres())
    , styles(record.styles())
    , barcode(record.barcode())
    , tracks(record.tracks())
    , mediaCondition(record.mediaCondition())
    , sleeveCondition(record.sleeveCondition())
    , notes(record.notes())
    , location(record.location())
    , purchasePrice(record.purchasePrice())
    , purchaseDate(record.purchaseDate())
    , rating(record.rating())
    , isFavorite(record.isFavorite())
    , dateAdded(record.dateAdded())
    , coverImageData(record.coverImageData())
    , discogsReleaseID(record.discogsReleaseID())
    , musicBrainzID(record.musicBrainzID())
    , sourceURL(record.sourceURL())
{
}

RecordDraft RecordDraft::storable() const
{
    RecordDraft draft = *this;
    draft.year = NumberText::releaseYear(year);
    for (QString *text : { &draft.title, &draft.artist, &draft.label, &draft.catalogNumber,
             &draft.format, &draft.country, &draft.barcode, &draft.location })
        keepOneLine(*text);
    keepOneLine(draft.genres);
    keepOneLine(draft.styles);
    for (Track &track : draft.tracks) {
        keepOneLine(track.position);
        keepOneLine(track.title);
        keepOneLine(track.duration);
    }
    draft.notes = TextUtil::withoutControlCharacters(notes, TextUtil::Lines::several);
    keepOneLine(draft.musicBrainzID);
    keepOneLine(draft.sourceURL);
    return draft;
}

bool RecordDraft::isValid() const
{
    return !isBlank(title) || !isBlank(artist);
}

void RecordDraft::apply(Record &record, const std::optional<PreparedDraftCover> &prepared) const
{
    storable().applyStorable(record, prepared);
}

void RecordDraft::applyStorable(
    Record &record, const std::optional<PreparedDraftCover> &prepared) const
{
    // Title and artist are trimmed of spaces and tabs only here, matching isValid(); the other
    // texts keep their outer spaces.
    record.setTitle(TextUtil::trimmedSpacesAndTabs(title));
    record.setArtist(TextUtil::trimmedSpacesAndTabs(artist));
    record.setYear(year);
    record.setLabel(label);
    record.setCatalogNumber(catalogNumber);
    record.setFormat(format);
    record.setCountry(country);
    record.setGenres(genres);
    record.setStyles(styles);
    record.setBarcode(barcode);
    // A track with neither title nor position is dropped even when it has a duration.
    QList<Track> kept;
    kept.reserve(tracks.size());
    for (const Track &track : tracks) {
        if (!track.title.isEmpty() || !track.position.isEmpty())
            kept.append(track);
    }
    record.setTracks(kept);
    record.setMediaCondition(mediaCondition);
    record.setSleeveCondition(sleeveCondition);
    record.setNotes(notes);
    record.setLocation(location);
    record.setPurchasePrice(purchasePrice);
    record.setPurchaseDate(purchaseDate);
    record.setRating(rating);
    record.setIsFavorite(isFavorite);
    // With no date in the draft the record keeps its own, so a draft built from a lookup never
    // resets when a record was added.
    if (dateAdded)
        record.setDateAdded(*dateAdded);
    record.setDiscogsReleaseID(discogsReleaseID);
    record.setMusicBrainzID(musicBrainzID);
    record.setSourceURL(sourceURL);
    // Nothing changes the cover when coverChanged is unset and either the record already has a
    // cover or the draft has no bytes. So a lookup's cover fills a record without one, but never
    // overwrites an existing one.
    if (!coverChanged && (record.hasCoverImageData() || !coverImageData))
        return;
    // A prepared cover is reused only when it was made from exactly these bytes; otherwise
    // setCover() decodes the image on the calling thread.
    if (prepared && coverImageData && prepared->source == *coverImageData)
        record.setPreparedCover(prepared->cover);
    else
        record.setCover(coverImageData);
}

} // namespace vorla

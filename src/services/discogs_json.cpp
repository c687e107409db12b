/*
 * Decodes Discogs JSON answers into the D structs through bounded json::parse, then converts them
 * into ReleaseCandidate and RecordDraft values. List sizes are capped before anything is read:
 * search results at the caller's maxResults, the tracklist at kMaxTracks, and genres, styles and
 * artists at kMaxNames. The conversion step cleans artist and label names, joins artists and
 * formats into single texts truncated to kMaxJoinedText, picks one barcode, the real tracks and a
 * cover, and passes the result through storable(). The static helpers artistString, formatString
 * and mostOwnedFirst are also used by the client.
 */
#include "services/discogs_json.h"

#include "services/barcode.h"
#include "services/bounded_json.h"
#include "services/discogs_client.h"
#include "services/http.h"
#include "services/json_reader.h"
#include "core/number_text.h"
#include "core/text_util.h"

#include <algorithm>

namespace vorla {

namespace {

using json::Object;

DSearchResult dSearchResult(const Object &o)
{
    // Apart from the id, every field is read with an optional reader, so a hit without a title or
    // year still decodes.
    DSearchResult r;
    r.id = o.integer(QStringLiteral("id"));
    r.title = o.optionalText(QStringLiteral("title"));
    r.year = o.optionalText(QStringLiteral("year"));
    r.country = o.optionalText(QStringLiteral("country"));
    r.format = o.optionalTextList(QStringLiteral("format"));
    r.label = o.optionalTextList(QStringLiteral("label"));
    r.catno = o.optionalText(QStringLiteral("catno"));
    r.barcode = o.optionalTextList(QStringLiteral("barcode"));
    // A cut address would name another picture: none.
    r.thumb = o.optionalWholeText(QStringLiteral("thumb"));
    r.coverImage = o.optionalWholeText(QStringLiteral("cover_image"));
    // The owner count sits in the nested community object. Without that object community stays
    // empty, and mostOwnedFirst treats that as 0 owners.
    if (const auto community = o.optionalObject(QStringLiteral("community")))
        r.community = DCommunity { community->optionalInteger(QStringLiteral("have")) };
    return r;
}

DArtist dArtist(const Object &o)
{
    return { o.text(QStringLiteral("name")), o.optionalText(QStringLiteral("anv")),
        o.optionalText(QStringLiteral("join")) };
}

DLabel dLabel(const Object &o)
{
    return { o.text(QStringLiteral("name")), o.optionalText(QStringLiteral("catno")) };
}

DFormat dFormat(const Object &o)
{
    return { o.text(QStringLiteral("name")), o.optionalText(QStringLiteral("qty")),
        o.optionalTextList(QStringLiteral("descriptions")) };
}

DTrack dTrack(const Object &o)
{
    return { o.optionalText(QStringLiteral("position")), o.optionalText(QStringLiteral("title")),
        o.optionalText(QStringLiteral("duration")), o.optionalText(QStringLiteral("type_")) };
}

DImage dImage(const Object &o)
{
    // A uri that is not whole becomes an empty string instead of a cut address.
    return { o.text(QStringLiteral("type")),
        o.wholeText(QStringLiteral("uri")).value_or(QString()) };
}

DIdentifier dIdentifier(const Object &o)
{
    return { o.text(QStringLiteral("type")), o.text(QStringLiteral("value")) };
}

} // namespace

DSearchResponse decodeDSearchResponse(const QByteArray &bytes, qsizetype maxResults)
{
    json::Limits limits;
    // Limits are keyed by list name. For example, a barcode search asking for 25 never decodes
    // more than 25 results.
    limits.listSizes.insert(QStringLiteral("results"), maxResults);
    return { json::parse(bytes, limits).list(QStringLiteral("results"), dSearchResult) };
}

DRelease decodeDRelease(const QByteArray &bytes)
{
    json::Limits limits;
    limits.listSizes.insert(QStringLiteral("tracklist"), json::kMaxTracks);
    // Each of the three names gets the same kMaxNames cap.
    for (const char *names : { "genres", "styles", "artists" })
        limits.listSizes.insert(QString::fromLatin1(names), json::kMaxNames);
    const Object o = json::parse(bytes, limits);
    DRelease r;
    r.id = o.integer(QStringLiteral("id"));
    r.title = o.text(QStringLiteral("title"));
    r.artists = o.optionalList(QStringLiteral("artists"), dArtist);
    r.year = o.optionalInteger(QStringLiteral("year"));
    r.released = o.optionalText(QStringLiteral("released"));
    r.country = o.optionalText(QStringLiteral("country"));
    r.genres = o.optionalTextList(QStringLiteral("genres"));
    r.styles = o.optionalTextList(QStringLiteral("styles"));
    r.labels = o.optionalList(QStringLiteral("labels"), dLabel);
    r.formats = o.optionalList(QStringLiteral("formats"), dFormat);
    r.tracklist = o.optionalList(QStringLiteral("tracklist"), dTrack);
    r.images = o.optionalList(QStringLiteral("images"), dImage);
    r.identifiers = o.optionalList(QStringLiteral("identifiers"), dIdentifier);
    r.uri = o.optionalWholeText(QStringLiteral("uri"));
    return r;
}

DIdentity decodeDIdentity(const QByteArray &bytes)
{
    // Only the username is read from the identity answer.
    return { json::parse(bytes).text(QStringLiteral("username")) };
}

// Conversion into the application's values.

namespace {

// Used to build a release's web page from its id when no usable uri is given.
const QString kWebOrigin = QStringLiteral("https://www.discogs.com");

QString webPage(qint64 id)
{
    return kWebOrigin + QStringLiteral("/release/") + QString::number(id);
}

// One barcode of a hit: the first with a valid check digit, else the first of 8 digits or more.
QString candidateBarcode(const std::optional<QStringList> &barcodes)
{
    // Each barcode is reduced to its digits first. For example, with "5 012345 678900" and "1234",
    // a valid check digit wins. Failing that, the first code longer than 7 digits is taken, so
    // "1234" is never picked.
    QStringList digits;
    for (const QString &barcode : barcodes.value_or(QStringList()))
        digits.append(Barcode::digits(barcode));
    for (const QString &code : digits) {
        if (Barcode::hasValidChecksum(code))
            return code;
    }
    for (const QString &code : digits) {
        if (code.size() > 7)
            return code;
    }
    return {};
}

ReleaseCandidate candidate(const DSearchResult &hit)
{
    ReleaseCandidate c;
    c.source = MetadataSource::discogs;
    c.sourceID = QString::number(hit.id);
    // The hit's title is the artist credit, " - " and the release title.
    const QString title = hit.title.value_or(QString());
    // The split is at the first " - ". "A - B - Remix" gives artist "A" and title "B - Remix".
    // Without a dash the whole text is the title and the artist stays empty.
    const qsizetype dash = title.indexOf(QStringLiteral(" - "));
    if (dash >= 0) {
        c.artist = TextUtil::cleanArtistName(title.left(dash));
        c.title = title.mid(dash + 3);
    } else {
        c.title = title;
    }
    c.year = hit.year ? NumberText::yearFromText(*hit.year) : std::nullopt;
    // Only the first label of the hit is kept.
    if (hit.label && !hit.label->isEmpty())
        c.label = TextUtil::cleanArtistName(hit.label->first());
    c.catalogNumber = hit.catno.value_or(QString());
    c.format = TextUtil::truncated(
        hit.format.value_or(QStringList()).join(QStringLiteral(", ")), json::kMaxJoinedText);
    c.country = hit.country.value_or(QString());
    c.barcode = candidateBarcode(hit.barcode);
    c.thumbnailURL = URL::https(hit.thumb);
    c.coverURL = URL::https(hit.coverImage);
    // Built from the id, not from any address in the hit.
    c.webURL = QUrl(webPage(hit.id));
    c.owners = hit.community ? hit.community->have : std::nullopt;
    return c;
}

} // namespace

QList<ReleaseCandidate> DiscogsClient::parseSearch(const QByteArray &bytes, qsizetype maxResults)
{
    const DSearchResponse response = decodeDSearchResponse(bytes, maxResults);
    QList<ReleaseCandidate> candidates;
    // Reserved for every hit, though hits whose id is not a release id are dropped below.
    candidates.reserve(response.results.size());
    for (const DSearchResult &hit : response.results) {
        if (isReleaseID(hit.id))
            candidates.append(storable(candidate(hit)));
    }
    return candidates;
}

RecordDraft DiscogsClient::parseRelease(const QByteArray &bytes)
{
    const DRelease release = decodeDRelease(bytes);
    RecordDraft draft;
    draft.title = release.title;
    draft.artist = TextUtil::truncated(
        artistString(release.artists.value_or(QList<DArtist>())), json::kMaxJoinedText);
    // When the numeric year yields no year, the year is read from the released text instead.
    draft.year = NumberText::releaseYear(release.year);
    if (!draft.year && release.released)
        draft.year = NumberText::releaseYear(NumberText::yearFromText(*release.released));
    draft.country = release.country.value_or(QString());
    draft.genres = release.genres.value_or(QStringList());
    draft.styles = release.styles.value_or(QStringList());
    // Label and catalog number both come from the first label, so they always belong together.
    if (release.labels && !release.labels->isEmpty()) {
        draft.label = TextUtil::cleanArtistName(release.labels->first().name);
        draft.catalogNumber = release.labels->first().catno.value_or(QString());
    }
    draft.format = TextUtil::truncated(
        formatString(release.formats.value_or(QList<DFormat>())), json::kMaxJoinedText);

    const QList<DIdentifier> identifiers = release.identifiers.value_or(QList<DIdentifier>());
    // The first identifier whose type is exactly "Barcode" is used, keeping only its digits.
    const auto barcode = std::find_if(identifiers.begin(), identifiers.end(),
        [](const DIdentifier &i) { return i.type == u"Barcode"; });
    if (barcode != identifiers.end())
        draft.barcode = Barcode::digits(barcode->value);

    // Headings and index rows are no tracks; a row without a type is.
    for (const DTrack &row : release.tracklist.value_or(QList<DTrack>())) {
        // A row without a type counts as a track; a row typed "heading", for example, is skipped.
        if (row.type.value_or(QStringLiteral("track")) != u"track")
            continue;
        Track track;
        track.position = row.position.value_or(QString());
        track.title = row.title.value_or(QString());
        track.duration = row.duration.value_or(QString());
        draft.tracks.append(track);
    }

    const QList<DImage> images = release.images.value_or(QList<DImage>());
    if (!images.isEmpty()) {
        // The cover is the image typed "primary" if there is one, else the first image.
        const auto primary = std::find_if(
            images.begin(), images.end(), [](const DImage &i) { return i.type == u"primary"; });
        draft.coverURL = URL::https((primary != images.end() ? *primary : images.first()).uri);
    }

    if (isReleaseID(release.id))
        draft.discogsReleaseID = release.id;
    // The address as Discogs wrote it, percent-encoding and all.
    const std::optional<QUrl> page = URL::https(release.uri);
    // The uri's encoded form is preferred. Without a usable https uri, a page is built from a
    // valid id; otherwise sourceURL stays unset.
    if (page)
        draft.sourceURL = QString::fromLatin1(page->toEncoded());
    else if (isReleaseID(release.id))
        draft.sourceURL = webPage(release.id);
    return draft.storable();
}

QString DiscogsClient::artistString(const QList<DArtist> &artists)
{
    QString text;
    for (qsizetype i = 0; i < artists.size(); ++i) {
        const DArtist &artist = artists[i];
        // A non-blank anv replaces the name, and either one is cleaned the same way.
        const QString variant = TextUtil::trimmedSpacesAndTabs(artist.anv.value_or(QString()));
        // Discogs appends "(2)" to artists who share a name.
        text += TextUtil::cleanArtistName(variant.isEmpty() ? artist.name : variant);
        // No join text follows the last artist.
        if (i + 1 == artists.size())
            break;
        const QString join = TextUtil::trimmedSpacesAndTabs(artist.join.value_or(QString()));
        // An empty join or "," gives ", ". Any other join is spaced: A with join "&" before B
        // gives "A & B".
        text += join.isEmpty() || join == u"," ? QStringLiteral(", ") : u' ' + join + u' ';
    }
    return text;
}

QString DiscogsClient::formatString(const QList<DFormat> &formats)
{
    QStringList texts;
    for (const DFormat &format : formats) {
        // A missing qty counts as 1. For example, qty "2", name "Vinyl" and descriptions LP and
        // Album give "2×Vinyl, LP, Album". A qty that is not a number gives the plain name, and
        // several formats are joined with " + ".
        const auto quantity = NumberText::decimalInteger(format.qty.value_or(QStringLiteral("1")));
        QStringList parts { quantity && *quantity >= 2
                ? QString::number(*quantity) + u'\u00D7' + format.name
                : format.name };
        parts += format.descriptions.value_or(QStringList());
        texts.append(parts.join(QStringLiteral(", ")));
    }
    return texts.join(QStringLiteral(" + "));
}

QList<ReleaseCandidate> DiscogsClient::mostOwnedFirst(QList<ReleaseCandidate> candidates)
{
    // Sorted by descending owners. The stable sort keeps equal counts in Discogs' order.
    std::stable_sort(candidates.begin(), candidates.end(),
        [](const ReleaseCandidate &a, const ReleaseCandidate &b) {
            return a.owners.value_or(0) > b.owners.value_or(0);
        });
    return candidates;
}

} // namespace vorla

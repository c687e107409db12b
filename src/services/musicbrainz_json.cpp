/*
 * Decodes MusicBrainz JSON answers into the MB structs and turns them into the application's
 * candidates and drafts. json::parse applies list caps keyed by member name. mbRelease and its
 * helpers then map each member, and a required text that is missing makes the whole answer fail.
 * parseSearch turns each hit whose id is a UUID into a candidate. parseRelease refuses a bad id,
 * fills the draft through the conversion helpers, and lets identify() derive the cover, id and
 * page address from the id. Every cover and page URL comes only from a release id under a fixed
 * root.
 */
#include "services/musicbrainz_json.h"

#include "services/bounded_json.h"
#include "services/http.h"
#include "services/json_reader.h"
#include "services/musicbrainz_client.h"
#include "core/number_text.h"
#include "core/text_util.h"

#include <algorithm>

namespace vorla {

namespace {

using json::Object;

// A credit without a name fails the whole answer; a missing joinphrase is simply none.
MBCredit mbCredit(const Object &o)
{
    return { o.text(QStringLiteral("name")), o.optionalText(QStringLiteral("joinphrase")) };
}

MBLabelInfo mbLabelInfo(const Object &o)
{
    MBLabelInfo info;
    info.catalogNumber = o.optionalText(QStringLiteral("catalog-number"));
    // The label's name is required only when a label object is present.
    if (const auto label = o.optionalObject(QStringLiteral("label")))
        info.label = MBLabel { label->text(QStringLiteral("name")) };
    return info;
}

MBTrack mbTrack(const Object &o)
{
    return { o.optionalText(QStringLiteral("number")), o.text(QStringLiteral("title")),
        o.optionalInteger(QStringLiteral("length")) };
}

MBMedium mbMedium(const Object &o)
{
    return { o.optionalText(QStringLiteral("format")),
        o.optionalInteger(QStringLiteral("position")),
        o.optionalList(QStringLiteral("tracks"), mbTrack) };
}

MBTag mbTag(const Object &o)
{
    return { o.text(QStringLiteral("name")), o.optionalInteger(QStringLiteral("count")) };
}

MBRelease mbRelease(const Object &o)
{
    MBRelease r;
    r.id = o.text(QStringLiteral("id"));
    r.title = o.text(QStringLiteral("title"));
    r.date = o.optionalText(QStringLiteral("date"));
    r.country = o.optionalText(QStringLiteral("country"));
    r.barcode = o.optionalText(QStringLiteral("barcode"));
    r.artistCredit = o.optionalList(QStringLiteral("artist-credit"), mbCredit);
    r.labelInfo = o.optionalList(QStringLiteral("label-info"), mbLabelInfo);
    r.media = o.optionalList(QStringLiteral("media"), mbMedium);
    r.genres = o.optionalList(QStringLiteral("genres"), mbTag);
    // The group is read only for its genres; a group without them counts, in genres(), like no
    // group.
    if (const auto group = o.optionalObject(QStringLiteral("release-group")))
        r.releaseGroup = MBReleaseGroup { group->optionalList(QStringLiteral("genres"), mbTag) };
    return r;
}

} // namespace

namespace {

// Caps shared by both decoders, applied to every list with that member name: each "tracks" list
// separately, not their total.
json::Limits answerLimits()
{
    json::Limits limits;
    limits.listSizes.insert(QStringLiteral("artist-credit"), json::kMaxNames);
    limits.listSizes.insert(QStringLiteral("tracks"), json::kMaxTracks);
    return limits;
}

} // namespace

MBSearch decodeMBSearch(const QByteArray &bytes, qsizetype maxResults)
{
    json::Limits limits = answerLimits();
    // Search answers also cap "releases"; the default of 25 matches the limit the search URL asks
    // for.
    limits.listSizes.insert(QStringLiteral("releases"), maxResults);
    return { json::parse(bytes, limits).list(QStringLiteral("releases"), mbRelease) };
}

MBRelease decodeMBRelease(const QByteArray &bytes)
{
    return mbRelease(json::parse(bytes, answerLimits()));
}

// Conversion into the application's values.

namespace {

const QString kCoverArtRoot = QStringLiteral("https://coverartarchive.org");
const QString kWebRoot = QStringLiteral("https://musicbrainz.org");

// For example, coverArt(id, "500") gives the path release/<id>/front-500 under the Cover Art
// Archive root; no check is made that an image exists there.
QUrl coverArt(const QString &id, const QString &size)
{
    return URL::withPath(
        kCoverArtRoot, { QStringLiteral("release"), id, QStringLiteral("front-") + size });
}

QUrl releasePage(const QString &id)
{
    return URL::withPath(kWebRoot, { QStringLiteral("release"), id });
}

std::optional<int> year(const std::optional<QString> &date)
{
    // A missing date passes none on to NumberText::releaseYear.
    return NumberText::releaseYear(date ? NumberText::yearFromText(*date) : std::nullopt);
}

// Only the first label info counts, even when it lacks a label or a catalog number.
std::pair<QString, QString> labelAndCatalogNumber(const std::optional<QList<MBLabelInfo>> &infos)
{
    if (!infos || infos->isEmpty())
        return {};
    const MBLabelInfo &first = infos->first();
    return { first.label ? first.label->name : QString(), first.catalogNumber.value_or(QString()) };
}

// Upper case at the start of every word, lower case elsewhere: "uk garage" -> "Uk Garage".
QString capitalized(const QString &text)
{
    QString result;
    result.reserve(text.size());
    bool wordStart = true;
    for (const QChar c : text) {
        result += wordStart ? c.toUpper() : c.toLower();
        // A mark does not start a new word, so a letter after an accent stays lower case;
        // punctuation does: "hip-hop" -> "Hip-Hop".
        wordStart = !c.isLetterOrNumber() && !c.isMark();
    }
    return result;
}

// The four most voted genres; the release group's list wins whenever it has any.
QStringList genres(const MBRelease &release)
{
    QList<MBTag> tags;
    if (release.releaseGroup && release.releaseGroup->genres
        && !release.releaseGroup->genres->isEmpty())
        tags = *release.releaseGroup->genres;
    else
        tags = release.genres.value_or(QList<MBTag>());
    // The stable sort keeps the answer's order among equal counts; a missing count sorts as 0,
    // after every positive one.
    std::stable_sort(tags.begin(), tags.end(),
        [](const MBTag &a, const MBTag &b) { return a.count.value_or(0) > b.count.value_or(0); });
    QStringList names;
    for (qsizetype i = 0; i < std::min<qsizetype>(tags.size(), 4); ++i)
        names.append(capitalized(tags[i].name));
    return names;
}

QString duration(std::optional<qint64> length)
{
    if (!length || *length < 1)
        return {};
    // Minutes are not capped at 60: 3723000 ms gives 62 minutes and (3723 % 60) = 3 seconds,
    // "62:03". Any length below 1 ms gives an empty text.
    return QString::asprintf("%lld:%02lld", static_cast<long long>(*length / 60000),
        static_cast<long long>((*length / 1000) % 60));
}

// On a release of several media a plain track number gets its medium's: "2-3"; a side
// letter with a digit ("B2") already tells the disc side.
QList<Track> tracks(const MBRelease &release)
{
    const QList<MBMedium> media = release.media.value_or(QList<MBMedium>());
    QList<Track> tracks;
    for (const MBMedium &medium : media) {
        for (const MBTrack &entry : medium.tracks.value_or(QList<MBTrack>())) {
            // This cap counts tracks across all media together, while the decoder's cap applies to
            // each medium's list.
            if (tracks.size() == json::kMaxTracks)
                return tracks;
            Track track;
            track.position = entry.number.value_or(QString());
            // With two media, track "3" on medium 2 becomes "2-3"; a medium without a position
            // counts as 1. A single-medium release keeps "3", and a position
            // NumberText::decimalInteger rejects, such as "A1", is never prefixed.
            if (media.size() >= 2 && NumberText::decimalInteger(track.position))
                track.position
                    = QString::number(medium.position.value_or(1)) + u'-' + track.position;
            track.title = entry.title;
            track.duration = duration(entry.length);
            tracks.append(track);
        }
    }
    return tracks;
}

} // namespace

QList<ReleaseCandidate> MusicBrainzClient::parseSearch(
    const QByteArray &bytes, qsizetype maxResults)
{
    QList<ReleaseCandidate> candidates;
    for (const MBRelease &release : decodeMBSearch(bytes, maxResults).releases) {
        // A hit with a malformed id is dropped quietly here, whereas parseRelease throws for one.
        if (isValidID(release.id))
            candidates.append(storable(candidate(release)));
    }
    return candidates;
}

RecordDraft MusicBrainzClient::parseRelease(const QByteArray &bytes)
{
    const MBRelease release = decodeMBRelease(bytes);
    if (!isValidID(release.id))
        throw DecodingError(QStringLiteral(
            "The metadata service's answer could not be read: \"id\" is no release id."));
    RecordDraft draft;
    draft.title = release.title;
    // Joined texts are truncated because joining many bounded parts can exceed kMaxJoinedText.
    draft.artist = TextUtil::truncated(artistString(release.artistCredit), json::kMaxJoinedText);
    draft.year = year(release.date);
    draft.country = release.country.value_or(QString());
    draft.barcode = release.barcode.value_or(QString());
    std::tie(draft.label, draft.catalogNumber) = labelAndCatalogNumber(release.labelInfo);
    draft.format = TextUtil::truncated(formatString(release.media), json::kMaxJoinedText);
    draft.genres = genres(release);
    draft.tracks = tracks(release);
    // Uses the answer's own id; release() calls identify again with the requested id when the two
    // differ.
    identify(draft, release.id);
    return draft.storable();
}

void MusicBrainzClient::identify(RecordDraft &draft, const QString &id)
{
    draft.coverURL = coverArt(id, QStringLiteral("500"));
    draft.musicBrainzID = id;
    draft.sourceURL = releasePage(id).toString(QUrl::FullyEncoded);
}

ReleaseCandidate MusicBrainzClient::candidate(const MBRelease &release)
{
    ReleaseCandidate c;
    c.source = MetadataSource::musicBrainz;
    c.sourceID = release.id;
    c.title = release.title;
    c.artist = TextUtil::truncated(artistString(release.artistCredit), json::kMaxJoinedText);
    c.year = year(release.date);
    std::tie(c.label, c.catalogNumber) = labelAndCatalogNumber(release.labelInfo);
    c.format = TextUtil::truncated(formatString(release.media), json::kMaxJoinedText);
    c.country = release.country.value_or(QString());
    c.barcode = release.barcode.value_or(QString());
    // Thumbnail at 250 and cover at 500, both derived from the id alone.
    c.thumbnailURL = coverArt(release.id, QStringLiteral("250"));
    c.coverURL = coverArt(release.id, QStringLiteral("500"));
    c.webURL = releasePage(release.id);
    return c;
}

QString MusicBrainzClient::artistString(const std::optional<QList<MBCredit>> &credits)
{
    QString text;
    for (const MBCredit &credit : credits.value_or(QList<MBCredit>()))
        text += credit.name + credit.joinphrase.value_or(QString());
    return text;
}

// "2×12" Vinyl + CD": media counted per format name, in the order of first appearance.
QString MusicBrainzClient::formatString(const std::optional<QList<MBMedium>> &media)
{
    QStringList names;
    QList<int> counts;
    for (const MBMedium &medium : media.value_or(QList<MBMedium>())) {
        // Media without a format are grouped under "Unknown"; formats Vinyl, CD, Vinyl give names
        // [Vinyl, CD] with counts [2, 1], joined as "2×Vinyl + CD".
        const QString name = medium.format.value_or(QStringLiteral("Unknown"));
        const qsizetype index = names.indexOf(name);
        if (index < 0) {
            names.append(name);
            counts.append(1);
        } else {
            ++counts[index];
        }
    }
    QStringList texts;
    for (qsizetype i = 0; i < names.size(); ++i)
        texts.append(counts[i] >= 2 ? QString::number(counts[i]) + u'\u00D7' + names[i] : names[i]);
    return texts.join(QStringLiteral(" + "));
}

} // namespace vorla

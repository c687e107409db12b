/*
 * Decides which candidate releases, and how many records, the collection already holds.
 * OwnedReleases first indexes the candidates by source id: Discogs ids as integers and MusicBrainz
 * ids as text. It then makes one pass over the records and collects the id of every candidate that
 * a record's id matches, and contains only looks a candidate's id up in that set.
 * matchingRecordCount counts the records that match a draft, and duplicateWarning turns that count
 * into the text shown, or into none.
 */
#include "views/add_record/add_record_duplicates.h"

#include "models/record.h"
#include "models/record_draft.h"
#include "services/barcode.h"
#include "services/release_candidate.h"

#include <QCoreApplication>
#include <QHash>

namespace vorla {

OwnedReleases::OwnedReleases(
    const QList<Record *> &records, const QList<ReleaseCandidate> &candidates)
{
    // Several candidates can share one source id, so each source id maps to the list of candidate
    // ids that carry it.
    QHash<qint64, QStringList> discogs;
    QHash<QString, QStringList> musicBrainz;
    for (const ReleaseCandidate &candidate : candidates) {
        if (candidate.source == MetadataSource::musicBrainz) {
            musicBrainz[candidate.sourceID].append(candidate.id());
            continue;
        }
        // Compared as decimal text: "0123" or "+123" is no stored id's text.
        bool ok = false;
        const qint64 id = candidate.sourceID.toLongLong(&ok);
        if (ok && QString::number(id) == candidate.sourceID)
            discogs[id].append(candidate.id());
    }
    for (const Record *record : records) {
        // The emptiness checks skip the lookups when no candidate came from that source, and a
        // record without that id is skipped.
        if (!discogs.isEmpty() && record->discogsReleaseID()) {
            if (const auto found = discogs.constFind(*record->discogsReleaseID()); found != discogs.cend())
                m_owned.unite(QSet<QString>(found->begin(), found->end()));
        }
        if (!musicBrainz.isEmpty() && record->musicBrainzID()) {
            if (const auto found = musicBrainz.constFind(*record->musicBrainzID());
                found != musicBrainz.cend())
                m_owned.unite(QSet<QString>(found->begin(), found->end()));
        }
    }
}

bool OwnedReleases::contains(const ReleaseCandidate &candidate) const
{
    return m_owned.contains(candidate.id());
}

qsizetype matchingRecordCount(const QList<Record *> &records, const RecordDraft &draft)
{
    qsizetype count = 0;
    for (const Record *record : records) {
        // The else-if chain stops at the first test that matches, so a record counts at most once.
        // A record matching both by Discogs id and by barcode adds one, not two, and an empty
        // draft id or barcode never matches.
        if (draft.discogsReleaseID && record->discogsReleaseID() == draft.discogsReleaseID)
            ++count;
        else if (draft.musicBrainzID && record->musicBrainzID() == draft.musicBrainzID)
            ++count;
        else if (!draft.barcode.isEmpty() && Barcode::matches(record->barcode(), draft.barcode))
            ++count;
    }
    return count;
}

std::optional<QString> duplicateWarning(qsizetype matches)
{
    if (matches == 0)
        return std::nullopt;
    if (matches == 1) {
        return QCoreApplication::translate("AddRecordSheet",
            "You already have this release in your collection. Adding it again creates a "
            "second copy.");
    }
    // Zero matches give no warning and one gives the second-copy sentence; three give "You already
    // have 3 copies of this release."
    return QCoreApplication::translate("AddRecordSheet", "You already have %1 copies of this release.")
        .arg(matches);
}

} // namespace vorla

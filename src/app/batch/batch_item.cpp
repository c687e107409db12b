/*
 * Gives a batch row its chosen result and its done state, and turns a row into the draft a record
 * is built from. The draft takes the chosen candidate whole; only when there is none does it build
 * fields from the row's query, line and photo evidence.
 */
#include "app/batch/batch_item.h"

#include "scanner/text_recognizer.h"

namespace vorla {

std::optional<ReleaseCandidate> BatchItem::chosen() const
{
    if (!chosenID)
        return std::nullopt;
    for (const ReleaseCandidate &candidate : candidates) {
        // A chosenID that no candidate carries yields nullopt, as if nothing were chosen.
        if (candidate.id() == *chosenID)
            return candidate;
    }
    return std::nullopt;
}

bool BatchItem::isDone() const
{
    // failed, matched, needsReview and notFound all count as done.
    return status.kind != Status::Kind::pending && status.kind != Status::Kind::searching;
}

RecordDraft recordDraft(const BatchItem &item)
{
    if (const std::optional<ReleaseCandidate> candidate = item.chosen())
        return draftFromCandidate(*candidate);

    RecordDraft draft;
    draft.artist = item.query.artist;
    // The title falls back from the parsed title to the query's free text, then to the raw line.
    if (!item.query.title.isEmpty())
        draft.title = item.query.title;
    else if (!item.query.text.isEmpty())
        draft.title = item.query.text;
    else
        draft.title = item.line;
    draft.label = item.query.label;
    draft.catalogNumber = item.query.catalogNumber;
    draft.format = QStringLiteral("Vinyl");
    // With evidence, its catalog number and barcode replace the query's even when the photo gave
    // none, which leaves them empty.
    if (item.evidence) {
        // What the photo itself showed outranks the words of its descriptive line.
        const QStringList numbers = TextRecognizer::catalogNumberCandidates(item.evidence->lines);
        draft.catalogNumber = numbers.isEmpty() ? QString() : numbers.first();
        draft.barcode
            = item.evidence->barcodes.isEmpty() ? QString() : item.evidence->barcodes.first();
    }
    return draft;
}

} // namespace vorla

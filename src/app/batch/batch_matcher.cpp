/*
 * Matches batch rows against release searches one at a time and adds the chosen ones to the
 * library. run starts a numbered worker. Each pass is queued on the event loop: it first turns the
 * next pending photo into rows, otherwise sends the first pending row to a task on m_pool, and
 * ends the run when nothing is pending. Callbacks drop an answer unless its worker is current and
 * its row is still searching, and they update rows through changeItem so itemChanged fires. clear
 * and the destructor cancel through m_stop. Adding inserts a record, then saves, and undoes the
 * insert when the save fails.
 */
#include "app/batch/batch_matcher.h"

#include "app/metadata_refresher.h"
#include "app/run_task.h"
#include "core/error.h"
#include "core/line_break.h"
#include "core/number_text.h"
#include "core/text_util.h"
#include "models/model_context.h"
#include "models/record.h"
#include "scanner/photo_matcher.h"

#include <QMetaObject>
#include <algorithm>

#include <exception>
#include <memory>

namespace vorla {

namespace {

// The current worker's task and its start beside it, and as many for a cancelled worker
// still ending its last reading or request.
constexpr int kWorkerThreads = 4;

// Rethrows a failed task's exception to read it as text: the app's Error message, a standard
// exception's what(), or a generic translated line for anything else.
QString errorDescription(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Error &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return BatchMatcher::tr("An unknown error occurred.");
    }
}

// The result a typed line identifies beyond doubt, if any. A typed catalog number names one
// pressing, so the result that carries it wins over an earlier one that only shares the
// artist and title.
std::optional<ReleaseCandidate> confidentCandidate(
    const ReleaseQuery &query, const QList<ReleaseCandidate> &results)
{
    // A pressing the query names wins outright; otherwise results are scanned in the order given.
    if (std::optional<ReleaseCandidate> named = query.namedPressing(results))
        return named;
    const QString queryTitle = ReleaseQuery::normalizedName(query.title);
    const QString queryArtist = ReleaseQuery::normalizedName(query.artist);
    for (const ReleaseCandidate &c : results) {
        // With no title to compare, only a single result counts as certain, so an artist-only
        // query with two results leaves the row for review.
        if (query.title.isEmpty() && results.size() == 1)
            return c;
        // The normalized titles must match, and the artists too when one was typed; a typed title
        // with no artist takes the first result of that title, whatever its artist.
        if (!query.title.isEmpty() && ReleaseQuery::normalizedName(c.title) == queryTitle
            && (query.artist.isEmpty() || ReleaseQuery::normalizedName(c.artist) == queryArtist))
            return c;
    }
    return std::nullopt;
}

// "shelf.jpg · spine 2: Low Harbour Ana Lua"
QString photoLine(const QString &fileName, const QList<PhotoEvidence> &evidence, qsizetype index)
{
    const PhotoEvidence &one = evidence[index];
    const QString position = QString::number(index + 1);
    QString label;
    // Spines are always numbered, covers only when the photo gave more than one piece of evidence;
    // the number is the place among all the evidence, spines included, counting from one.
    if (one.kind == PhotoEvidence::Kind::spine)
        label = BatchMatcher::tr("spine %1").arg(position);
    else if (evidence.size() == 1)
        label = BatchMatcher::tr("cover");
    else
        label = BatchMatcher::tr("cover %1").arg(position);
    // Without recognized lines, the barcodes stand in as the row's text.
    const QString text
        = one.lines.isEmpty() ? one.barcodes.join(QStringLiteral(", ")) : one.lines.join(u' ');
    return fileName + QStringLiteral(" \u00B7 ") + label + QStringLiteral(": ") + text;
}

} // namespace

BatchMatcher::BatchMatcher(QObject *parent)
    : BatchMatcher(liveBackend(), parent)
{ }

BatchMatcher::BatchMatcher(Backend backend, QObject *parent)
    : QObject(parent)
    , m_backend(std::move(backend))
{
    m_pool.setMaxThreadCount(kWorkerThreads);
}

BatchMatcher::~BatchMatcher()
{
    // Stop first so running tasks see the token, drop queued tasks, then block until running ones
    // end, since their callbacks capture this.
    m_stop.request_stop();
    m_pool.clear();
    m_pool.waitForDone();
}

const BatchItem *BatchMatcher::item(const QUuid &id) const
{
    for (const BatchItem &candidate : m_items) {
        if (candidate.id == id)
            return &candidate;
    }
    return nullptr;
}

BatchItem *BatchMatcher::findItem(const QUuid &id)
{
    for (BatchItem &candidate : m_items) {
        if (candidate.id == id)
            return &candidate;
    }
    return nullptr;
}

// Every edit of a row goes through here so each one emits itemChanged; an id no longer in the list
// is ignored without a signal.
template <typename Change> void BatchMatcher::changeItem(const QUuid &id, Change change)
{
    if (BatchItem *found = findItem(id)) {
        change(*found);
        emit itemChanged(id);
    }
}

ModelContext *BatchMatcher::context() const
{
    return m_context;
}

void BatchMatcher::setContext(ModelContext *context)
{
    m_context = context;
}

MetadataRefresher *BatchMatcher::refresher() const
{
    return m_refresher;
}

void BatchMatcher::setRefresher(MetadataRefresher *refresher)
{
    m_refresher = refresher;
}

void BatchMatcher::setItems(const QList<BatchItem> &items)
{
    m_items = items;
    emit itemsChanged();
}

void BatchMatcher::setInclude(const QUuid &id, bool include)
{
    const BatchItem *found = item(id);
    // Emits only when the value actually differs.
    if (found && found->include != include)
        changeItem(id, [include](BatchItem &i) { i.include = include; });
}

void BatchMatcher::setChosenID(const QUuid &id, const std::optional<QString> &chosenID)
{
    const BatchItem *found = item(id);
    if (found && found->chosenID != chosenID)
        changeItem(id, [&chosenID](BatchItem &i) { i.chosenID = chosenID; });
}

void BatchMatcher::appendItems(const QList<BatchItem> &items)
{
    m_items.append(items);
    emit itemsChanged();
}

void BatchMatcher::setLocation(const QString &location)
{
    if (m_location == location)
        return;
    m_location = location;
    emit locationChanged();
}

void BatchMatcher::setMediaCondition(Grading grading)
{
    if (m_mediaCondition == grading)
        return;
    m_mediaCondition = grading;
    emit mediaConditionChanged();
}

void BatchMatcher::setSleeveCondition(Grading grading)
{
    if (m_sleeveCondition == grading)
        return;
    m_sleeveCondition = grading;
    emit sleeveConditionChanged();
}

void BatchMatcher::setAutoAddCertainPhotoMatches(bool autoAdd)
{
    if (m_autoAddCertainPhotoMatches == autoAdd)
        return;
    m_autoAddCertainPhotoMatches = autoAdd;
    emit autoAddCertainPhotoMatchesChanged();
}

void BatchMatcher::setRunning(bool running)
{
    if (m_isRunning == running)
        return;
    m_isRunning = running;
    emit isRunningChanged();
}

void BatchMatcher::setAnalyzingPhoto(const std::optional<QString> &name)
{
    if (m_analyzingPhoto == name)
        return;
    m_analyzingPhoto = name;
    emit analyzingPhotoChanged();
}

void BatchMatcher::setPhotosAnalyzed(int count)
{
    if (m_photosAnalyzed == count)
        return;
    m_photosAnalyzed = count;
    emit photosAnalyzedChanged();
}

void BatchMatcher::enqueue(const QString &text)
{
    QList<BatchItem> added;
    qsizetype start = 0;
    // The loop runs one index past the end so the last line, which has no break after it, is cut
    // like the others.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !TextUtil::isLineBreak(text[i]))
            continue;
        const QString line
            = TextUtil::trimmedSpacesAndTabs(QStringView(text).mid(start, i - start));
        // start moves past the break, so consecutive breaks leave empty lines, which are skipped
        // below.
        start = i + 1;
        if (line.isEmpty())
            continue;
        BatchItem item;
        item.query = ReleaseQuery::parse(line);
        // A line whose parse leaves no free text adds no row.
        if (item.query.freeText().isEmpty())
            continue;
        item.line = line;
        added.append(item);
    }
    appendItems(added);
    // If a worker is already running, run does nothing; that worker's later passes pick up the new
    // rows.
    run();
}

void BatchMatcher::enqueue(const QList<QUrl> &photos, PhotoLayout layout)
{
    // Photos are only queued here; passes turn them into rows one at a time.
    for (const QUrl &url : photos)
        m_pendingPhotos.append({ url, layout });
    emit pendingPhotosChanged();
    run();
}

void BatchMatcher::retry(const QUuid &id)
{
    if (!item(id))
        return;
    // Back to pending so a pass picks it up again; an answer to the earlier search that arrives
    // while the row is pending is dropped by awaitingAnswer.
    changeItem(id, [](BatchItem &i) { i.status = BatchItem::Status::pending(); });
    run();
}

void BatchMatcher::remove(const QSet<QUuid> &ids)
{
    const qsizetype removed
        = m_items.removeIf([&ids](const BatchItem &i) { return ids.contains(i.id); });
    if (removed > 0)
        emit itemsChanged();
}

void BatchMatcher::clear()
{
    // A requested stop cannot be undone, so later runs need a fresh source; zeroing m_worker makes
    // every outstanding callback fail isCurrent, which rejects 0.
    m_stop.request_stop();
    m_stop = std::stop_source();
    m_worker = 0;
    // Clearing the running flag lets the next enqueue start a new worker instead of returning
    // early.
    setRunning(false);
    m_items.clear();
    emit itemsChanged();
    m_pendingPhotos.clear();
    emit pendingPhotosChanged();
    setAnalyzingPhoto(std::nullopt);
    setPhotosAnalyzed(0);
}

int BatchMatcher::doneCount() const
{
    return int(std::count_if(
        m_items.begin(), m_items.end(), [](const BatchItem &i) { return i.isDone(); }));
}

int BatchMatcher::addedCount() const
{
    return int(std::count_if(
        m_items.begin(), m_items.end(), [](const BatchItem &i) { return i.isAdded(); }));
}

bool BatchMatcher::hasWork() const
{
    // A photo still being analyzed counts as work even after the queue has emptied.
    return !m_items.isEmpty() || !m_pendingPhotos.isEmpty() || m_analyzingPhoto.has_value();
}

// Adding to the library.

BatchMatcher::AddOutcome BatchMatcher::addIncluded()
{
    // Without a store nothing can be added; the items stay for when there is one.
    if (!m_context)
        return {};
    // Ids are gathered first and each row is looked up again by id, so no pointer into m_items is
    // held across calls that change rows.
    QList<QUuid> selected;
    for (const BatchItem &i : std::as_const(m_items)) {
        if (i.include && i.isDone() && !i.isAdded())
            selected.append(i.id);
    }
    AddOutcome outcome;
    QSet<QUuid> stored;
    for (const QUuid &id : std::as_const(selected)) {
        const BatchItem *selectedItem = item(id);
        if (!selectedItem)
            continue;
        const Insertion insertion = insertRecord(*selectedItem);
        if (insertion.record) {
            ++outcome.added;
            stored.insert(id);
        } else {
            const QString reason = insertion.failure;
            // Only the first failure's reason is kept; for example, three failures give failed 3
            // together with the first reason.
            if (outcome.failed++ == 0)
                outcome.failure = reason;
            changeItem(
                id, [&reason](BatchItem &i) { i.status = BatchItem::Status::failed(reason); });
        }
    }
    // Stored rows leave the list at the end; failed rows stay, marked failed, so they can be
    // retried.
    remove(stored);
    return outcome;
}

BatchMatcher::Insertion BatchMatcher::insertRecord(const BatchItem &item)
{
    if (!m_context)
        return {};
    RecordDraft draft = recordDraft(item);
    // The matcher's location and gradings override the draft's, so every record added in one batch
    // shares them.
    draft.location = m_location;
    draft.mediaCondition = m_mediaCondition;
    draft.sleeveCondition = m_sleeveCondition;
    auto made = std::make_unique<Record>();
    draft.apply(*made);
    // The id is read before ownership moves into the context, so the record can still be removed
    // by id if saving fails.
    const QUuid id = made->id();
    Record *record = m_context->insert(std::move(made));
    if (!record)
        return { nullptr, tr("The record could not be added to the library.") };
    try {
        m_context->save();
    } catch (const StoreError &error) {
        // A record the library file does not hold is not reported as added.
        m_context->remove(id);
        return { nullptr, error.message() };
    }
    // Only records linked to a Discogs or MusicBrainz release are passed to the refresher.
    if (m_refresher && (record->discogsReleaseID() || record->musicBrainzID()))
        m_refresher->start({ record });
    return { record, {} };
}

void BatchMatcher::undoAdd(const QUuid &id)
{
    const BatchItem *found = item(id);
    if (!found || !found->addedRecordID || !m_context)
        return;
    // The record may already be gone from the library; the row is reset either way.
    if (m_context->record(*found->addedRecordID)) {
        m_context->remove(*found->addedRecordID);
        try {
            m_context->save();
        } catch (const StoreError &) {
            // The removal stays pending; the context's automatic save retries and reports it.
        }
    }
    // Each change emits itemChanged; the row ends excluded and needing review, so the next
    // addIncluded does not add it again.
    changeItem(id, [](BatchItem &i) { i.addedRecordID.reset(); });
    changeItem(id, [](BatchItem &i) { i.include = false; });
    changeItem(id, [](BatchItem &i) { i.status = BatchItem::Status::needsReview(); });
}

bool BatchMatcher::isOwned(const ReleaseCandidate &candidate) const
{
    if (!m_context)
        return false;
    const QList<Record *> &records = m_context->records();
    // MusicBrainz candidates compare their text id directly; any other is taken as Discogs, whose
    // id must parse as a decimal integer, or nothing counts as owned.
    if (candidate.source == MetadataSource::musicBrainz) {
        return std::any_of(records.begin(), records.end(),
            [&](const Record *r) { return r->musicBrainzID() == candidate.sourceID; });
    }
    const std::optional<qint64> releaseID = NumberText::decimalInteger(candidate.sourceID);
    if (!releaseID)
        return false;
    return std::any_of(records.begin(), records.end(),
        [&](const Record *r) { return r->discogsReleaseID() == releaseID; });
}

// The worker.

void BatchMatcher::run()
{
    // A second call while running does nothing; the running worker finds new pending rows and
    // photos on its next pass.
    if (m_isRunning)
        return;
    setRunning(true);
    // A fresh stop source and a new worker number for each run make callbacks from an earlier run
    // fail isCurrent.
    m_stop = std::stop_source();
    m_worker = ++m_lastWorker;
    // Here, on the GUI thread: the settings in force now serve the whole run.
    m_lookups = m_backend.lookups();
    // The backend's optional start task is put on the pool before the first pass is scheduled.
    if (m_lookups.start)
        m_pool.start(m_lookups.start);
    schedulePass(m_worker);
}

bool BatchMatcher::isCurrent(quint64 worker) const
{
    // Current means: not the cleared id 0, the latest run's id, and not stopped.
    return worker != 0 && worker == m_worker && !m_stop.stop_requested();
}

void BatchMatcher::schedulePass(quint64 worker)
{
    // Every pass starts on a fresh turn of the event loop, so a long list never deepens the
    // stack and the user's edits interleave between items.
    QMetaObject::invokeMethod(
        this, [this, worker] { pass(worker); }, Qt::QueuedConnection);
}

void BatchMatcher::pass(quint64 worker)
{
    if (!isCurrent(worker))
        return;
    // Pending photos always come first, so a photo enqueued mid-run is analyzed before the next
    // pending row is searched.
    if (!m_pendingPhotos.isEmpty()) {
        analyzeNextPhoto(worker);
        return;
    }
    // Only the first pending row is started; the pass after its answer looks for the next, so each
    // worker has one search in flight.
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items[i].status.kind == BatchItem::Status::Kind::pending) {
            match(i, worker);
            return;
        }
    }
    finish(worker);
}

void BatchMatcher::finish(quint64 worker)
{
    // A worker that was replaced leaves the newer one's state alone.
    if (worker != m_worker)
        return;
    m_worker = 0;
    setRunning(false);
    setAnalyzingPhoto(std::nullopt);
}

void BatchMatcher::analyzeNextPhoto(quint64 worker)
{
    // The photo leaves the queue before it is analyzed; a failure appends a failed row and does
    // not requeue it.
    const PendingPhoto photo = m_pendingPhotos.takeFirst();
    emit pendingPhotosChanged();
    setAnalyzingPhoto(photo.url.fileName());
    // A cancelled worker's analysis is dropped when it ends: its items belong to a list that
    // was cleared.
    runTask(
        this, m_stop.get_token(),
        [analyze = m_backend.analyze, photo](
            std::stop_token stop) { return analyze(photo.url, photo.layout, stop); },
        [this, worker, photo](TaskResult<QList<PhotoEvidence>> result) {
            // Answers for a cleared or replaced worker are dropped and schedule nothing, which
            // ends that worker's chain of passes.
            if (!isCurrent(worker))
                return;
            if (result.error())
                photoFailed(photo, errorDescription(result.error()));
            else
                photoAnalyzed(photo, result.get());
            schedulePass(worker);
        },
        &m_pool);
}

void BatchMatcher::photoAnalyzed(const PendingPhoto &photo, const QList<PhotoEvidence> &evidence)
{
    setPhotosAnalyzed(m_photosAnalyzed + 1);
    const QString fileName = photo.url.fileName();
    // A photo with no evidence still gets one failed, excluded row so the user sees it.
    if (evidence.isEmpty()) {
        BatchItem item;
        item.line = fileName + tr(": no records found in this photo");
        item.status = BatchItem::Status::failed(
            tr("No readable spines or covers. Try a closer, sharper, evenly lit photo."));
        item.include = false;
        appendItems({ item });
        return;
    }
    for (qsizetype i = 0; i < evidence.size(); ++i) {
        BatchItem item;
        item.line = photoLine(fileName, evidence, i);
        // The first three recognized lines become the query text, which recordDraft falls back to
        // for a title when nothing is chosen.
        item.query.text = evidence[i].lines.mid(0, 3).join(u' ');
        item.evidence = evidence[i];
        appendItems({ item });
    }
}

void BatchMatcher::photoFailed(const PendingPhoto &photo, const QString &reason)
{
    BatchItem item;
    item.line = photo.url.fileName();
    // This row has no evidence and no query text, so a retry reaches the no-free-text branch of
    // match and ends notFound.
    item.status = BatchItem::Status::failed(tr("Couldn't open this photo: ") + reason);
    item.include = false;
    appendItems({ item });
}

void BatchMatcher::match(qsizetype index, quint64 worker)
{
    // Copies are taken because m_items may change before the task's answer arrives.
    const QUuid id = m_items[index].id;
    const ReleaseQuery query = m_items[index].query;
    const std::optional<PhotoEvidence> evidence = m_items[index].evidence;
    changeItem(id, [](BatchItem &i) { i.status = BatchItem::Status::searching(); });

    // Rows with evidence are matched from the photo through the sources fixed at run start; their
    // query text is not searched.
    if (evidence) {
        runTask(
            this, m_stop.get_token(),
            [sources = m_lookups.photoSources, evidence = *evidence](
                std::stop_token stop) { return PhotoMatcher::match(evidence, sources, stop); },
            [this, worker, id](TaskResult<PhotoMatcher::Outcome> result) {
                if (result.error())
                    searchFailed(worker, id, errorDescription(result.error()));
                else
                    photoMatched(worker, id, result.get().candidates, result.get().best,
                        result.get().isCertain);
            },
            &m_pool);
        return;
    }
    if (query.freeText().isEmpty()) {
        // Nothing to ask: a failed photo row, retried.
        textSearched(worker, id, query, {});
        return;
    }
    runTask(
        this, m_stop.get_token(),
        [search = m_lookups.search, query](std::stop_token stop) { return search(query, stop); },
        [this, worker, id, query](TaskResult<QList<ReleaseCandidate>> result) {
            if (result.error())
                searchFailed(worker, id, errorDescription(result.error()));
            else
                textSearched(worker, id, query, result.get());
        },
        &m_pool);
}

// Returns the row only while this worker is current and the row is still searching; a removed row
// gives null.
BatchItem *BatchMatcher::awaitingAnswer(quint64 worker, const QUuid &id)
{
    if (!isCurrent(worker))
        return nullptr;
    BatchItem *found = findItem(id);
    // A retry during the search queued the item again; this answer is stale.
    if (found && found->status.kind != BatchItem::Status::Kind::searching)
        return nullptr;
    return found;
}

void BatchMatcher::searchFailed(quint64 worker, const QUuid &id, const QString &reason)
{
    if (!isCurrent(worker))
        return;
    if (awaitingAnswer(worker, id)) {
        changeItem(id, [&reason](BatchItem &i) { i.status = BatchItem::Status::failed(reason); });
        changeItem(id, [](BatchItem &i) { i.include = false; });
    }
    // The next pass is scheduled even when the answer was discarded, so the run goes on past a
    // stale row.
    schedulePass(worker);
}

void BatchMatcher::textSearched(quint64 worker, const QUuid &id, const ReleaseQuery &query,
    const QList<ReleaseCandidate> &results)
{
    if (!isCurrent(worker))
        return;
    if (awaitingAnswer(worker, id)) {
        if (results.isEmpty()) {
            changeItem(id, [](BatchItem &i) { i.status = BatchItem::Status::notFound(); });
            changeItem(id, [](BatchItem &i) { i.include = false; });
        } else {
            const std::optional<ReleaseCandidate> confident = confidentCandidate(query, results);
            // Without a confident pick the first result is preselected, but the row needs review.
            const ReleaseCandidate &chosen = confident ? *confident : results.first();
            const bool owned = isOwned(chosen);
            changeItem(id, [&results](BatchItem &i) { i.candidates = results; });
            changeItem(id, [&chosen](BatchItem &i) { i.chosenID = chosen.id(); });
            changeItem(id, [&confident](BatchItem &i) {
                i.status
                    = confident ? BatchItem::Status::matched() : BatchItem::Status::needsReview();
            });
            changeItem(id, [owned](BatchItem &i) { i.alreadyOwned = owned; });
            // An owned pick is marked and excluded, so adding the batch does not add a second
            // copy.
            changeItem(id, [owned](BatchItem &i) { i.include = !owned; });
        }
    }
    schedulePass(worker);
}

void BatchMatcher::photoMatched(quint64 worker, const QUuid &id,
    const QList<ReleaseCandidate> &candidates, const std::optional<ReleaseCandidate> &best,
    bool isCertain)
{
    if (!isCurrent(worker))
        return;
    if (!awaitingAnswer(worker, id)) {
        schedulePass(worker);
        return;
    }
    if (candidates.isEmpty()) {
        changeItem(id, [](BatchItem &i) { i.status = BatchItem::Status::notFound(); });
        changeItem(id, [](BatchItem &i) { i.include = false; });
        schedulePass(worker);
        return;
    }
    // Without a best candidate nothing is chosen and nothing counts as owned.
    const bool owned = best && isOwned(*best);
    changeItem(id, [&candidates](BatchItem &i) { i.candidates = candidates; });
    changeItem(id, [&best](BatchItem &i) {
        i.chosenID = best ? std::optional<QString>(best->id()) : std::nullopt;
    });
    changeItem(id, [owned](BatchItem &i) { i.alreadyOwned = owned; });
    changeItem(id, [isCertain](BatchItem &i) {
        i.status = isCertain ? BatchItem::Status::matched() : BatchItem::Status::needsReview();
    });

    // Uncertain or owned matches stay excluded for the user to decide; a certain new match is
    // included, or added at once when auto-add is on.
    if (!isCertain || owned) {
        changeItem(id, [](BatchItem &i) { i.include = false; });
    } else if (!m_autoAddCertainPhotoMatches) {
        changeItem(id, [](BatchItem &i) { i.include = true; });
    } else {
        // The row is read again so the draft sees the candidates and chosenID just set.
        const Insertion insertion = insertRecord(*findItem(id));
        if (insertion.record) {
            const QUuid recordID = insertion.record->id();
            changeItem(id, [&recordID](BatchItem &i) { i.addedRecordID = recordID; });
            // An auto-added row is excluded so addIncluded does not add it twice; undoAdd can
            // reverse the add.
            changeItem(id, [](BatchItem &i) { i.include = false; });
        } else {
            // insertRecord gives an empty failure only when there is no context; then the status
            // stays matched and the row stays included for a later add.
            if (!insertion.failure.isEmpty()) {
                const QString reason = insertion.failure;
                changeItem(
                    id, [&reason](BatchItem &i) { i.status = BatchItem::Status::failed(reason); });
            }
            changeItem(id, [](BatchItem &i) { i.include = true; });
        }
    }
    schedulePass(worker);
}

} // namespace vorla

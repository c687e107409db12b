/*
 * Carries out collection-wide actions through the dialogs, the model context and the selection.
 * Import and export each open a panel first and act in its callback, guarded by a QPointer so an
 * answer arriving after this object is destroyed does nothing. Import parses on a worker through
 * runTask, then inserts and saves on completion, removing the records again when saving fails.
 * Deletion takes two steps: requestDelete stores the pending ids and asks for confirmation, and
 * only a confirmed answer reaches deleteRecords, which settles the selection and current record
 * before removing. Metadata fetching only gathers ids and hands them to a callback the owner sets.
 */
#include "views/collection/collection_operations.h"

#include "views/collection/collection_dialogs.h"
#include "views/collection/collection_filter.h"
#include "views/collection/collection_selection.h"

#include "app/metadata_refresher.h"
#include "app/run_task.h"
#include "core/error.h"
#include "models/model_context.h"
#include "models/record.h"
#include "models/record_draft.h"
#include "services/collection_csv.h"

#include <QCoreApplication>

#include <memory>
#include <vector>

namespace vorla {

CollectionOperations::CollectionOperations(ModelContext *context, CollectionSelection *selection,
                                           CollectionDialogs *dialogs, QWidget *window, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_selection(selection)
    , m_dialogs(dialogs)
    , m_window(window)
{
}

// The window is held by QPointer and may already be null when an alert is shown.
void CollectionOperations::alert(const QString &title, const QString &message)
{
    m_dialogs->showAlert(m_window, title, message);
}

void CollectionOperations::chooseImportFile(std::function<void()> closed)
{
    // The panel may answer after this object is destroyed; the QPointer is then null and the
    // import is skipped.
    QPointer<CollectionOperations> self(this);
    m_dialogs->chooseImportFile(m_window, [self, closed](std::optional<QString> path) {
        // closed runs first and also on cancel or after destruction, so the caller hears of the
        // panel closing whenever it answers.
        if (closed)
            closed();
        if (self && path)
            self->importCSV(*path);
    });
}

void CollectionOperations::importCSV(const QString &path)
{
    // The file is read and parsed on a worker; the records are made and inserted here.
    m_importing = true;
    // m_importing is set before the task starts and cleared in the completion handler before
    // insertion, so isImporting is already false while insertImported shows its alert.
    runTask(
        this, {}, [path](std::stop_token stop) { return CollectionCSV::importFile(path, stop); },
        [this](TaskResult<QList<RecordDraft>> result) {
            m_importing = false;
            insertImported(result);
            // importFinished follows every outcome, failures included, because insertImported
            // returns normally after an alert.
            emit importFinished();
        });
}

void CollectionOperations::insertImported(TaskResult<QList<RecordDraft>> &result)
{
    QList<RecordDraft> drafts;
    try {
        // get() rethrows what the worker threw; a parse error or running out of memory becomes an
        // alert, and nothing is inserted.
        drafts = std::move(result.get());
    } catch (const Error &error) {
        alert(tr("Import Failed"), error.message());
        return;
    } catch (const std::bad_alloc &) {
        alert(tr("Import Failed"), tr("There is not enough memory to read this file."));
        return;
    }

    // The records are built completely first, so the context receives all of them in one insert
    // call.
    std::vector<std::unique_ptr<Record>> records;
    records.reserve(size_t(drafts.size()));
    qsizetype identified = 0;
    for (const RecordDraft &draft : std::as_const(drafts)) {
        auto record = std::make_unique<Record>();
        draft.apply(*record);
        records.push_back(std::move(record));
        // A record counts as identifiable when it has either release ID or a barcode; the count
        // only shapes the closing message.
        if (draft.discogsReleaseID || draft.musicBrainzID || !draft.barcode.isEmpty())
            ++identified;
    }
    QList<QUuid> inserted;
    // insert returns the context's pointers; their ids are kept so a failed save can take out
    // exactly these records.
    for (Record *record : m_context->insert(std::move(records)))
        inserted.append(record->id());
    try {
        m_context->save();
    } catch (const Error &error) {
        // Take the unsaved records out again, so that importing the file once more after
        // the problem is fixed does not add every record twice.
        m_context->remove(inserted);
        alert(tr("Import Failed"), error.message());
        return;
    }

    // One draft gives the singular title; zero or several use the plural, e.g. 3 drafts give
    // "Imported 3 records".
    const QString title = drafts.size() == 1
        ? tr("Imported 1 record")
        : QCoreApplication::translate("CollectionOperations", "Imported %1 records").arg(drafts.size());
    // With 5 records imported and 2 identifiable, the message offers the fetch for 2 of them; with
    // none, it explains how to enable a refresh later.
    const QString message = identified > 0
        ? QCoreApplication::translate("CollectionOperations",
                                      "Choose File \u25B8 Fetch Missing Metadata & Artwork to download "
                                      "covers and tracklists for %1 of them.")
              .arg(identified)
        : tr("Records without a barcode or release ID can be refreshed individually after you add one.");
    alert(title, message);
}

void CollectionOperations::chooseExportFile(const QList<Record *> &records, std::function<void()> closed)
{
    // The CSV text is built before the panel opens, so the file holds the records as they were
    // when the export was chosen.
    const QString text = CollectionCSV::exportRecords(records);
    QPointer<CollectionOperations> self(this);
    m_dialogs->chooseExportFile(m_window, QStringLiteral("Vorla Collection.csv"),
                                [self, closed, text](std::optional<QString> path) {
                                    if (closed)
                                        closed();
                                    if (self && path)
                                        self->exportCSV(*path, text);
                                });
}

void CollectionOperations::exportCSV(const QString &path, const QString &text)
{
    try {
        // A write error becomes an alert; nothing else changes.
        CSVDocument{text}.write(path);
    } catch (const Error &error) {
        alert(tr("Export Failed"), error.message());
    }
}

void CollectionOperations::requestDelete(const QList<QUuid> &ids, std::function<void()> closed)
{
    // While a confirmation is open, a second request is dropped without touching the pending ids
    // or calling its closed callback.
    if (ids.isEmpty() || !m_pendingDelete.isEmpty())
        return;
    QList<Record *> records;
    for (const QUuid &id : ids) {
        if (Record *record = m_context->record(id))
            records.append(record);
    }
    // When no id names a record in the context, no dialog opens, but closed still runs.
    if (records.isEmpty()) {
        if (closed)
            closed();
        return;
    }
    // The requested ids are stored as given, unknown ones included; the dialog title is built from
    // the records found.
    m_pendingDelete = ids;
    QPointer<CollectionOperations> self(this);
    m_dialogs->confirmDelete(m_window, deleteTitle(records), tr("This can't be undone."), [self, closed](bool confirmed) {
        if (!self)
            return;
        // The pending ids are copied and cleared before deleting, so a cancelled answer leaves
        // nothing pending and a new request can start.
        const QList<QUuid> pending = self->m_pendingDelete;
        self->m_pendingDelete.clear();
        if (confirmed)
            self->deleteRecords(pending);
        if (closed)
            closed();
    });
}

void CollectionOperations::deleteRecords(const QList<QUuid> &ids)
{
    // One change of the selection for the whole batch: every change re-syncs the views.
    QSet<QUuid> selected = m_selection->ids();
    // Deleted ids leave the selection first, in a single setIds call.
    for (const QUuid &id : ids)
        selected.remove(id);
    m_selection->setIds(selected);
    // The rows are made anew without the records; the keyboard stays where they were.
    const QUuid current = m_selection->currentAfterRemoving(ids);
    // The neighbour was chosen while the rows still existed; removal then makes the model drop its
    // rows, after which that id is made current.
    m_context->remove(ids);
    m_selection->setCurrentId(current);
    m_pendingDelete.clear();
    // recordsDeleted is emitted before saving, so listeners hear of the deletion even when the
    // save fails.
    emit recordsDeleted(ids);
    try {
        m_context->save();
    } catch (const Error &error) {
        // The records are gone from the window; the next save tries to remove them again.
        alert(tr("Delete Failed"), error.message());
    }
}

void CollectionOperations::fetchMissingMetadata()
{
    QList<QUuid> ids;
    // newestFirst puts the most recently added records at the front of the queue; needsMetadata
    // decides which records qualify.
    for (const Record *record : newestFirst(m_context->records())) {
        if (MetadataRefresher::needsMetadata(*record))
            ids.append(record->id());
    }
    if (ids.isEmpty()) {
        alert(tr("Nothing to Fetch"),
              tr("Every record with a barcode or release ID already has artwork and a tracklist."));
        return;
    }
    // Without a refresher set, the gathered ids are dropped silently.
    if (m_startRefresh)
        m_startRefresh(ids);
}

} // namespace vorla

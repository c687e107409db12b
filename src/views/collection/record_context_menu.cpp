/*
 * Builds the record context menu and decides which stored address may be opened from it. A menu
 * for one record offers edit, a favourite toggle and a web link; a menu for several offers a bulk
 * favourite instead. Both kinds end with metadata refresh and delete. The actions capture record
 * ids and the caller's callbacks, never record pointers, and resolve the ids through the model
 * context only when an item is chosen, so a menu left open while records change does not touch a
 * record that is gone.
 */
#include "views/collection/record_context_menu.h"

#include "models/model_context.h"
#include "models/record.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMenu>

namespace vorla {

namespace {

// Local shorthand that gives these free functions the fixed translation context
// "RecordContextMenu", as a class would have.
QString tr(const char *text)
{
    return QCoreApplication::translate("RecordContextMenu", text);
}

} // namespace

std::optional<QUrl> webPage(const Record &record)
{
    if (!record.sourceURL())
        return std::nullopt;
    // Strict parsing rejects a malformed address outright instead of repairing it into some other
    // URL.
    const QUrl url(*record.sourceURL(), QUrl::StrictMode);
    // Only web pages: a stored address must never launch another kind of handler.
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != u"https" && url.scheme() != u"http"))
        return std::nullopt;
    return url;
}

void fillRecordContextMenu(QMenu &menu, ModelContext &context, const QList<QUuid> &records,
                           const RecordActions &actions)
{
    // An empty selection adds no items at all.
    if (records.isEmpty())
        return;
    // The menu may outlive the records it was opened for: look them up when an item is chosen.
    auto lookUp = [&context, records] {
        QList<Record *> found;
        for (const QUuid &id : records) {
            if (Record *record = context.record(id))
                found.append(record);
        }
        return found;
    };
    // The favourite action captures this pointer by value, so it needs no reference to the
    // caller's variable.
    ModelContext *contextPointer = &context;

    if (records.size() == 1) {
        const QUuid id = records.first();
        const Record *record = context.record(id);
        // Left out while the editor is not part of the build, never shown dead.
        if (actions.edit)
            menu.addAction(tr("Edit…"), [actions, id] { actions.edit(id); });
        // A record that is already gone counts as not a favourite, so the item offers to add it.
        const bool favorite = record && record->isFavorite();
        menu.addAction(favorite ? tr("Remove from Favorites") : tr("Add to Favorites"),
                       [contextPointer, id, favorite] {
                           if (Record *target = contextPointer->record(id))
                               target->setIsFavorite(!favorite);
                       });
        if (record) {
            if (const std::optional<QUrl> url = webPage(*record)) {
                // Falls back to the translated word "Web" when the record names no source.
                const QString source = record->sourceName().value_or(tr("Web"));
                QAction *link = menu.addAction(QCoreApplication::translate("RecordContextMenu", "Open on %1").arg(source),
                                               [target = *url] { QDesktopServices::openUrl(target); });
                // The action's data carries the page address, so it can be read back without
                // parsing the label.
                link->setData(*url);
            }
        }
    } else {
        // The bulk item only ever adds to favourites; records that no longer exist are skipped by
        // lookUp.
        menu.addAction(tr("Add to Favorites"), [lookUp] {
            for (Record *record : lookUp())
                record->setIsFavorite(true);
        });
    }
    menu.addAction(tr("Refresh Metadata"), [actions, records] {
        // An empty callback leaves the item in the menu, where choosing it does nothing.
        if (actions.refresh)
            actions.refresh(records);
    });
    menu.addSeparator();
    // Three records, for example, give "Delete 3 Records…".
    const QString deleteText = records.size() == 1
        ? tr("Delete…")
        : QCoreApplication::translate("RecordContextMenu", "Delete %1 Records…").arg(records.size());
    menu.addAction(deleteText, [actions, records] {
        if (actions.deleteRecords)
            actions.deleteRecords(records);
    });
}

} // namespace vorla

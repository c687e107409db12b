/*
 * Keeps the record selection as a set of ids in the browsing state and mirrors it onto an item
 * selection model that the collection views share. Changes flow both ways: a change of the stored
 * ids rebuilds the item selection as contiguous row ranges, and item-level changes from a view are
 * folded back into the ids, with m_syncing and m_writing keeping each direction from echoing the
 * other. Since the ids lead, selected records that the filter hides stay selected. The current
 * index is kept apart from the selection and is moved by id, with a neighbour chosen before rows
 * are removed. The free functions handle the keys the collection views share.
 */
#include "views/collection/collection_selection.h"

#include "views/browsing_state.h"
#include "views/collection/collection_model.h"
#include "views/record_actions.h"
#include "views/components/menu_keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <functional>

namespace vorla {

namespace {

// Every view of the model clears the item selection on a model reset, silently and after the
// model's own reset handlers have run; the ids put the rows back each time.
class ProjectedItemSelection : public QItemSelectionModel
{
public:
    ProjectedItemSelection(QAbstractItemModel *model, std::function<void()> resync, QObject *parent)
        : QItemSelectionModel(model, parent)
        , m_resync(std::move(resync))
    {
    }

    void reset() override
    {
        // The base reset clears the selection and the current index; the resync runs after it, so
        // the rows of the stored ids are selected again.
        QItemSelectionModel::reset();
        m_resync();
    }

private:
    std::function<void()> m_resync;
};

} // namespace

CollectionSelection::CollectionSelection(CollectionModel *model, BrowsingState *state, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_state(state)
    , m_itemSelection(new ProjectedItemSelection(model, [this] { syncFromIds(); }, this))
{
    // m_writing is set only while itemSelectionChanged writes the ids; the item selection already
    // matches then, and a resync would overwrite the view's change in progress. changed is emitted
    // either way.
    connect(state, &BrowsingState::selectionChanged, this, [this] {
        if (!m_writing)
            syncFromIds();
        emit changed();
    });
    connect(m_itemSelection, &QItemSelectionModel::selectionChanged, this,
            &CollectionSelection::itemSelectionChanged);
}

const QSet<QUuid> &CollectionSelection::ids() const
{
    return m_state->selection();
}

void CollectionSelection::setIds(const QSet<QUuid> &ids)
{
    m_state->setSelection(ids);
}

void CollectionSelection::toggle(const QUuid &id)
{
    QSet<QUuid> ids = this->ids();
    // remove returns false when the id was absent, so one call decides between removing and
    // adding.
    if (!ids.remove(id))
        ids.insert(id);
    setIds(ids);
}

void CollectionSelection::remove(const QUuid &id)
{
    // An id that is not selected returns without writing the state.
    if (!contains(id))
        return;
    QSet<QUuid> ids = this->ids();
    ids.remove(id);
    setIds(ids);
}

QList<QUuid> CollectionSelection::visibleIds() const
{
    QList<QUuid> result;
    const QSet<QUuid> &selected = ids();
    // An empty selection skips the walk over every row.
    if (selected.isEmpty())
        return result;
    // Walking the model's rows gives display order and leaves out selected records the filter
    // hides.
    for (const QUuid &id : m_model->ids()) {
        if (selected.contains(id))
            result.append(id);
    }
    return result;
}

QList<QUuid> CollectionSelection::menuTargets(const QUuid &id) const
{
    // Right-clicking a selected record targets every visible selected record; an unselected one is
    // targeted alone, without changing the selection.
    if (contains(id))
        return visibleIds();
    return {id};
}

QUuid CollectionSelection::currentId() const
{
    const QModelIndex current = m_itemSelection->currentIndex();
    return current.isValid() ? m_model->idAt(current.row()) : QUuid();
}

bool CollectionSelection::setCurrentId(const QUuid &id)
{
    // Null ids and ids not among the rows return false and leave the current index alone.
    const int row = id.isNull() ? -1 : m_model->rowOf(id);
    if (row < 0)
        return false;
    // The table keeps its column; the grid shows only the first.
    const QModelIndex current = m_itemSelection->currentIndex();
    const int column = current.isValid() ? current.column() : 0;
    // NoUpdate moves only the current index and leaves the selection as it is.
    m_itemSelection->setCurrentIndex(m_model->index(row, column), QItemSelectionModel::NoUpdate);
    return true;
}

void CollectionSelection::ensureCurrent()
{
    const QList<QUuid> visible = visibleIds();
    // Moves the current index to the first visible selected record only when it sits on another
    // record; with no visible selection nothing changes.
    if (!visible.isEmpty() && !visible.contains(currentId()))
        setCurrentId(visible.first());
}

QUuid CollectionSelection::currentAfterRemoving(const QList<QUuid> &ids) const
{
    const QSet<QUuid> gone(ids.cbegin(), ids.cend());
    const QList<QUuid> &rows = m_model->ids();
    qsizetype from = -1;
    const QModelIndex current = m_itemSelection->currentIndex();
    // A current record that is not removed stays current.
    if (current.isValid()) {
        if (!gone.contains(rows.at(current.row())))
            return rows.at(current.row());
        from = current.row();
    } else {
        // Without a current index the search starts at the first removed row shown; when none is
        // shown the result is null.
        const auto first = std::find_if(
            rows.cbegin(), rows.cend(), [&gone](const QUuid &id) { return gone.contains(id); });
        if (first == rows.cend())
            return {};
        from = first - rows.cbegin();
    }
    // Looks below first, then above. With rows A B C D E, current C and C, D removed, E is chosen;
    // removing C, D and E instead gives B.
    for (qsizetype row = from + 1; row < rows.size(); ++row) {
        if (!gone.contains(rows.at(row)))
            return rows.at(row);
    }
    for (qsizetype row = from - 1; row >= 0; --row) {
        if (!gone.contains(rows.at(row)))
            return rows.at(row);
    }
    // Every row removed gives null, which setCurrentId rejects.
    return {};
}

void CollectionSelection::syncFromIds()
{
    QItemSelection selection;
    const QSet<QUuid> &selected = ids();
    const QList<QUuid> &rows = m_model->ids();
    const int lastColumn = m_model->columnCount() - 1;
    int start = -1;
    // The loop runs one past the last row so a run reaching the end is closed. Selected rows 2, 3,
    // 4 and 7 give the ranges 2–4 and 7–7, each spanning every column.
    for (int row = 0; row <= rows.size(); ++row) {
        const bool isSelected = row < rows.size() && selected.contains(rows[row]);
        if (isSelected && start < 0)
            start = row;
        if (!isSelected && start >= 0) {
            selection.select(m_model->index(start, 0), m_model->index(row - 1, lastColumn));
            start = -1;
        }
    }
    // m_syncing makes itemSelectionChanged ignore the signals these two selects emit.
    m_syncing = true;
    m_itemSelection->select(selection, QItemSelectionModel::ClearAndSelect);
    // Settle it, so that a Shift range started next adds to it instead of replacing it.
    m_itemSelection->select(QItemSelection(), QItemSelectionModel::Select);
    m_syncing = false;
}

void CollectionSelection::itemSelectionChanged(const QItemSelection &selected,
                                               const QItemSelection &deselected)
{
    if (m_syncing)
        return;
    // Keyboard and other item-level changes: adjust by what changed, so selected records
    // that the filter hides stay selected.
    QSet<QUuid> ids = this->ids();
    for (const QItemSelectionRange &range : deselected) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            // A row leaves the ids only when its first column is no longer selected, so
            // deselecting one cell of a row that stays selected keeps the record.
            if (!m_itemSelection->isSelected(m_model->index(row, 0)))
                ids.remove(m_model->idAt(row));
        }
    }
    for (const QItemSelectionRange &range : selected) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            ids.insert(m_model->idAt(row));
    }
    m_writing = true;
    // m_writing stops the state's change signal from resyncing the item selection while the view
    // is still applying its change.
    m_state->setSelection(ids);
    m_writing = false;
}

void deleteVisibleSelection(const CollectionSelection &selection, const RecordActions &actions)
{
    const QList<QUuid> ids = selection.visibleIds();
    // An empty visible selection or a missing delete action does nothing.
    if (!ids.isEmpty() && actions.deleteRecords)
        actions.deleteRecords(ids);
}

bool handleCollectionKey(QWidget &view, const QKeyEvent &event,
                         const CollectionSelection &selection, const RecordActions &actions)
{
    // Delete and Backspace are consumed even when nothing is deleted, so the view does not act on
    // them as well.
    if (event.matches(QKeySequence::Delete) || event.key() == Qt::Key_Backspace) {
        deleteVisibleSelection(selection, actions);
        return true;
    }
    if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) {
        const QList<QUuid> ids = selection.visibleIds();
        // Return edits only when exactly one record is visibly selected; the key is consumed
        // either way.
        if (ids.size() == 1 && actions.edit)
            actions.edit(ids.first());
        return true;
    }
    if (isContextMenuKey(event)) {
        requestKeyboardContextMenu(&view);
        return true;
    }
    const bool tab = event.key() == Qt::Key_Tab || event.key() == Qt::Key_Backtab;
    // Ctrl+Tab and Ctrl+Shift+Tab are sent again as plain Tab or Backtab.
    if (tab && (event.modifiers() & Qt::ControlModifier)) {
        // The view leaves Tab to the window, which moves the focus on.
        const bool back = event.key() == Qt::Key_Backtab || (event.modifiers() & Qt::ShiftModifier);
        // Backtab alone or Tab with Shift both count as moving backwards.
        QKeyEvent plain(QEvent::KeyPress, back ? Qt::Key_Backtab : Qt::Key_Tab,
                        back ? Qt::ShiftModifier : Qt::NoModifier);
        QApplication::sendEvent(&view, &plain);
        return true;
    }
    // Other keys are left to the view's own handling.
    return false;
}

} // namespace vorla

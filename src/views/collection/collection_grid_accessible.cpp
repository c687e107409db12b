/*
 * Exposes the cover grid to screen readers through a factory registered with QAccessible: for a
 * CollectionGridView it builds a GridAccessible that reports one child per model row and creates
 * TileAccessible interfaces only when a child is asked for. Each tile interface is registered with
 * QAccessible and cached under its record's id, so the same object comes back while the record
 * stays in its row; a stale one is deleted and replaced. A tile reads its name and description
 * from the model's roles and takes its rectangle, selection and focus from the view. Destroying
 * the grid interface deletes every tile interface it cached.
 */
#include "views/collection/collection_grid_accessible.h"

#include "views/collection/collection_grid_view.h"
#include "views/collection/collection_model.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QScrollBar>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace vorla {

namespace {

// One tile: the record's title and artist as its name, year, grade and stars as its
// description, selected like the tile.
class TileAccessible : public QAccessibleInterface
{
public:
    // The view is held through a QPointer and the row through a persistent index, so isValid turns
    // false once the view is destroyed or the row is removed.
    TileAccessible(CollectionGridView *view, const QModelIndex &index)
        : m_view(view)
        , m_index(index)
    { }

    QModelIndex index() const { return m_index; }

    bool isValid() const override { return m_view && m_index.isValid(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_view); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    void setText(QAccessible::Text, const QString &) override { }

    // An invalid tile, or any text kind other than name and description, gives an empty string.
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        // The name is the cover column's accessible text for the same row.
        if (t == QAccessible::Name)
            return QModelIndex(m_index).siblingAtColumn(CollectionModel::cover).data(Qt::AccessibleTextRole).toString();
        if (t == QAccessible::Description) {
            QStringList parts;
            // The description joins year, grade and, only when the rating is at least 1, the
            // rating column's accessible text.
            parts << m_index.data(CollectionModel::YearTextRole).toString()
                  << m_index.data(CollectionModel::GradeTextRole).toString();
            if (m_index.data(CollectionModel::RatingRole).toInt() >= 1)
                parts << QModelIndex(m_index).siblingAtColumn(CollectionModel::rating).data(Qt::AccessibleTextRole).toString();
            // Empty parts are dropped before joining, so a record with no year gives "grade,
            // stars" rather than a leading ", ".
            parts.removeAll(QString());
            return parts.join(u", "_s);
        }
        return {};
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        // visualRect is in viewport coordinates; the top-left corner is mapped to global screen
        // coordinates, which is what QAccessibleInterface::rect reports.
        const QRect tile = m_view->visualRect(m_index);
        return { m_view->viewport()->mapToGlobal(tile.topLeft()), tile.size() };
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.selectable = true;
        state.focusable = true;
        state.selected = m_view->selectionModel() && m_view->selectionModel()->isSelected(m_index);
        state.focused = m_view->hasFocus() && m_view->currentIndex() == m_index;
        // A tile scrolled out of the viewport is reported both invisible and offscreen.
        state.invisible = !m_view->viewport()->rect().intersects(m_view->visualRect(m_index));
        state.offscreen = state.invisible;
        return state;
    }

private:
    QPointer<CollectionGridView> m_view;
    QPersistentModelIndex m_index;
};

// The grid as a list of its tiles (the scroll bar is not one of them).
class GridAccessible : public QAccessibleWidget
{
public:
    explicit GridAccessible(CollectionGridView *view)
        : QAccessibleWidget(view, QAccessible::List)
    { }

    // Registered interfaces belong to QAccessible until deleted by id, so each cached tile is
    // deleted here.
    ~GridAccessible() override
    {
        for (const QAccessible::Id id : std::as_const(m_tiles))
            QAccessible::deleteAccessibleInterface(id);
    }

    // One child per model row; the scroll bar is never counted.
    int childCount() const override
    {
        const QAbstractItemModel *model = grid()->model();
        return model ? model->rowCount() : 0;
    }

    QAccessibleInterface *child(int row) const override
    {
        const QAbstractItemModel *model = grid()->model();
        // Out-of-range rows and a missing model give no child.
        if (!model || row < 0 || row >= model->rowCount())
            return nullptr;
        const QModelIndex index = model->index(row, 0);
        // One interface per record while it stays in its row, so that screen readers can
        // hold on to it.
        const QUuid id = index.data(CollectionModel::IdRole).toUuid();
        if (const auto it = m_tiles.constFind(id); it != m_tiles.cend()) {
            auto *tile = static_cast<TileAccessible *>(QAccessible::accessibleInterface(*it));
            // The cached interface is reused only while it is valid and still points at this row;
            // otherwise it is deleted and a new one replaces it under the same id.
            if (tile && tile->isValid() && tile->index() == index)
                return tile;
            QAccessible::deleteAccessibleInterface(*it);
        }
        auto *tile = new TileAccessible(grid(), index);
        m_tiles.insert(id, QAccessible::registerAccessibleInterface(tile));
        return tile;
    }

    // A linear search over the cached tiles; the answer is the tile's current row, or -1 when it
    // is invalid or not one of this grid's tiles.
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (auto it = m_tiles.cbegin(); it != m_tiles.cend(); ++it) {
            if (QAccessible::accessibleInterface(*it) == child) {
                const auto *tile = static_cast<const TileAccessible *>(child);
                return tile->isValid() ? tile->index().row() : -1;
            }
        }
        return -1;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        // x and y are global screen coordinates, mapped into the viewport before hit testing.
        const QModelIndex index = grid()->indexAt(grid()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? child(index.row()) : nullptr;
    }

private:
    CollectionGridView *grid() const { return static_cast<CollectionGridView *>(widget()); }

    // Mutable because child() is const in the interface yet has to fill the cache.
    mutable QHash<QUuid, QAccessible::Id> m_tiles;
};

QAccessibleInterface *accessibleFactory(const QString &className, QObject *object)
{
    // Only the grid's qualified class name matches; returning nullptr for every other class lets
    // Qt fall back to its other factories.
    if (className == QLatin1String("vorla::CollectionGridView") && object && object->isWidgetType())
        return new GridAccessible(static_cast<CollectionGridView *>(object));
    return nullptr;
}

} // namespace

void installCollectionGridAccessibility()
{
    // The static local is initialised once per process, and the comma expression runs
    // installFactory as part of that initialisation, so later calls do nothing.
    static const bool installed = (QAccessible::installFactory(accessibleFactory), true);
    Q_UNUSED(installed);
}

} // namespace vorla

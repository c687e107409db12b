/*
 * Lays the model's rows out as a grid of tiles: GridGeometry::forWidth gives the columns and tile
 * width, the tile delegate gives the height, and both are cached against the viewport width, tile
 * size and font. Tile positions are computed arithmetically from the row (tileRect), inverted for
 * hit testing (indexAt) and for finding the rows that can touch a rectangle (rowsIn), so painting,
 * rubber bands and selection regions visit only rows near the viewport. Mouse and keyboard changes
 * to the selection go through CollectionSelection, whose item-selection model the view shares.
 * Painting collects the exposed tiles, asks the delegate to prepare their art together, then
 * paints them in order.
 */
#include "views/collection/collection_grid_view.h"

#include "views/collection/collection_cover.h"
#include "views/collection/collection_grid_accessible.h"
#include "views/collection/collection_model.h"
#include "views/collection/collection_selection.h"
#include "views/collection/collection_tile_delegate.h"
#include "views/collection/record_context_menu.h"

#include "app/app_settings.h"
#include "models/model_context.h"
#include "services/image_cache.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace vorla {

namespace {

constexpr int kTileOverhang = GridGeometry::kTileOverhang;

} // namespace

// Example with viewport 800 and tile size 170: available is 800 - 44 = 756, columns is floor(778 /
// 192) = 4, fitted is (756 - 66) / 4 = 172.5, which lies in [170, 229.5]. With a single column in
// a wide viewport the width stops at 1.35 times the tile size; in a viewport narrower than one
// tile it stays at the tile size and overflows.
GridGeometry GridGeometry::forWidth(int viewportWidth, qreal tileSize)
{
    GridGeometry geometry;
    const qreal available = std::max<qreal>(0, viewportWidth - 2 * kPadding);
    geometry.columns
        = std::max(1, int(std::floor((available + kColumnSpacing) / (tileSize + kColumnSpacing))));
    const qreal fitted = (available - kColumnSpacing * (geometry.columns - 1)) / geometry.columns;
    geometry.tileWidth = std::clamp(fitted, tileSize, tileSize * 1.35);
    return geometry;
}

CollectionGridView::CollectionGridView(
    ModelContext *context, CollectionSelection *selection, QWidget *parent)
    : QAbstractItemView(parent)
    , m_context(context)
    , m_selection(selection)
{
    // Before anything below asks for the grid's accessible interface.
    installCollectionGridAccessibility();
    // The delegate is parented to the view, which owns it.
    setItemDelegate(new CollectionTileDelegate(this));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Whole rows are selected, matching setSelection, which spans every column of each row.
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Tiles wrap to the viewport width, so the horizontal offset is always 0.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setAccessibleName(tr("Records"));
}

void CollectionGridView::setCollectionModel(CollectionModel *model)
{
    m_model = model;
    setModel(model);
    // setModel installs a fresh selection model, so the shared one from CollectionSelection has to
    // be set afterwards.
    setSelectionModel(m_selection->itemSelection());
}

void CollectionGridView::setTileSize(qreal size)
{
    if (qFuzzyCompare(size, m_tileSize))
        return;
    m_tileSize = size;
    // The layout cache notices the new tile size by itself; this recomputes the scroll range and
    // repaints.
    updateGeometries();
    viewport()->update();
}

GridGeometry CollectionGridView::geometry() const
{
    updateLayoutCache();
    return m_layout.grid;
}

int CollectionGridView::tileHeight() const
{
    updateLayoutCache();
    return m_layout.tileHeight;
}

void CollectionGridView::updateLayoutCache() const
{
    const int width = viewport()->width();
    // Any change of viewport width, tile size or font recomputes both the grid and the tile
    // height; const accessors can call this because m_layout is mutable.
    if (m_layout.width == width && m_layout.tileSize == m_tileSize && m_layout.font == font())
        return;
    m_layout.width = width;
    m_layout.tileSize = m_tileSize;
    m_layout.font = font();
    m_layout.grid = GridGeometry::forWidth(width, m_tileSize);
    m_layout.tileHeight = CollectionTileDelegate::tileHeight(m_layout.grid.tileWidth, font());
}

void CollectionGridView::reset()
{
    QAbstractItemView::reset();
    // Covers are requested only when a model is set and the view is shown.
    if (!m_model || !isVisible())
        return;
    const QRect view = viewport()->rect();
    const auto [first, last] = rowsIn(view);
    for (int row = first; row <= last; ++row) {
        const Record *record = m_model->recordAt(row);
        const QRect tile = tileRect(row);
        if (record && tile.intersects(view))
            ImageCache::shared().image(*record, false, nullptr, thumbnailSide(tile.width(), this));
    }
}

// Example with tile height 220 (line height 246), 4 columns, viewport 0 to 599 and offset 500: top
// is 466 and bottom 1089, so firstLine is max(0, 1 - 1) = 0 and lastLine is 4 + 1 = 5, giving rows
// 0 to 23 clipped to count - 1. The extra line on each side also covers integer division
// truncating toward zero for negative tops.
std::pair<int, int> CollectionGridView::rowsIn(const QRect &rect) const
{
    const int count = m_model ? m_model->rowCount() : 0;
    // { 0, -1 } makes callers' loops run zero times.
    if (count == 0)
        return { 0, -1 };
    const int columns = geometry().columns;
    const int lineHeight = tileHeight() + GridGeometry::kRowSpacing;
    const int top = rect.top() - kTileOverhang + verticalOffset() - GridGeometry::kPadding;
    const int bottom = rect.bottom() + kTileOverhang + verticalOffset() - GridGeometry::kPadding;
    const int firstLine = std::max(0, top / lineHeight - 1);
    const int lastLine = std::max(0, bottom / lineHeight + 1);
    return { std::min(count - 1, firstLine * columns),
        std::min(count - 1, (lastLine + 1) * columns - 1) };
}

QRect CollectionGridView::tileRect(int row) const
{
    const GridGeometry grid = geometry();
    const int column = row % grid.columns;
    const int line = row / grid.columns;
    const qreal x
        = GridGeometry::kPadding + column * (grid.tileWidth + GridGeometry::kColumnSpacing);
    const qreal y = GridGeometry::kPadding + line * qreal(tileHeight() + GridGeometry::kRowSpacing);
    return QRectF(x, y - verticalOffset(), grid.tileWidth, tileHeight()).toRect();
}

QSize CollectionGridView::minimumSizeHint() const
{
    // Two default-size tiles, one column gap and padding on both sides, plus the scroll bar and
    // frame; the height is the base class's.
    const int tiles = int(std::ceil(2 * AppSettings::kDefaultTileSize))
        + GridGeometry::kColumnSpacing + 2 * GridGeometry::kPadding;
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return { tiles + bar + 2 * frameWidth(), QAbstractItemView::minimumSizeHint().height() };
}

QRect CollectionGridView::visualRect(const QModelIndex &index) const
{
    // Indexes from another model have no place in this grid.
    if (!index.isValid() || index.model() != model())
        return {};
    return tileRect(index.row());
}

void CollectionGridView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid())
        return;
    // The tile is widened by half the row spacing on each side so that scrolling leaves a margin
    // rather than a tile flush with the edge.
    const QRect rect = visualRect(index).adjusted(
        0, -GridGeometry::kRowSpacing / 2, 0, GridGeometry::kRowSpacing / 2);
    QScrollBar *bar = verticalScrollBar();
    const int height = viewport()->height();
    // EnsureVisible scrolls only when the tile sticks out above or below the viewport; adding its
    // viewport offset to the bar's value brings that edge into line, and the bar keeps the value
    // within its range.
    if (hint == PositionAtTop || (hint == EnsureVisible && rect.top() < 0))
        bar->setValue(bar->value() + rect.top());
    else if (hint == PositionAtBottom || (hint == EnsureVisible && rect.bottom() > height))
        bar->setValue(bar->value() + rect.bottom() - height);
    else if (hint == PositionAtCenter)
        bar->setValue(bar->value() + rect.center().y() - height / 2);
}

// The inverse of tileRect for a viewport point; the final contains check rejects the gaps between
// tiles and the empty slots after the last record, e.g. x = 200 gives column 0, whose tile ends at
// 194.5, so no index.
QModelIndex CollectionGridView::indexAt(const QPoint &point) const
{
    if (!m_model || m_model->rowCount() == 0)
        return {};
    const GridGeometry grid = geometry();
    const qreal x = point.x() - GridGeometry::kPadding;
    const qreal y = point.y() + verticalOffset() - GridGeometry::kPadding;
    if (x < 0 || y < 0)
        return {};
    const int column = int(x / (grid.tileWidth + GridGeometry::kColumnSpacing));
    const int line = int(y / (tileHeight() + GridGeometry::kRowSpacing));
    if (column >= grid.columns)
        return {};
    const int row = line * grid.columns + column;
    if (row >= m_model->rowCount() || !tileRect(row).contains(point))
        return {};
    return m_model->index(row, 0);
}

// Modifiers are ignored; without a current index any movement lands on the first record.
QModelIndex CollectionGridView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    if (!m_model || m_model->rowCount() == 0)
        return {};
    const int count = m_model->rowCount();
    const int columns = geometry().columns;
    const int visibleLines
        = std::max(1, viewport()->height() / (tileHeight() + GridGeometry::kRowSpacing));
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return m_model->index(0, 0);
    int row = current.row();
    switch (cursorAction) {
    case MoveLeft:
    case MovePrevious:
        row -= 1;
        break;
    case MoveRight:
    case MoveNext:
        row += 1;
        break;
    case MoveUp:
        row -= columns;
        break;
    case MoveDown:
        // Down stays put when the line below has no tile in this column, while Up past the first
        // line is clamped to row 0: from row 2 with 4 columns, Up gives -2, then 0.
        row = row + columns < count ? row + columns : row;
        break;
    case MovePageUp:
        // A page is as many whole lines as fit in the viewport, at least one.
        row -= columns * visibleLines;
        break;
    case MovePageDown:
        row += columns * visibleLines;
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = count - 1;
        break;
    }
    return m_model->index(std::clamp(row, 0, count - 1), 0);
}

int CollectionGridView::verticalOffset() const
{
    return verticalScrollBar()->value();
}

bool CollectionGridView::isIndexHidden(const QModelIndex &index) const
{
    // Only column 0 is a tile, so every row appears once to the item view's navigation and
    // selection.
    return index.column() != 0;
}

void CollectionGridView::setSelection(
    const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    if (!m_model)
        return;
    QItemSelection selection;
    // The rubber band can be dragged up or left, so its rectangle is normalised before use.
    const auto [first, last] = rowsIn(rect.normalized());
    for (int row = first; row <= last; ++row) {
        // Each row whose tile touches the band is selected across all its columns, then the whole
        // selection is applied with one command.
        if (tileRect(row).intersects(rect.normalized()))
            selection.select(
                m_model->index(row, 0), m_model->index(row, m_model->columnCount() - 1));
    }
    selectionModel()->select(selection, command);
}

QRegion CollectionGridView::visualRegionForSelection(const QItemSelection &selection) const
{
    QRegion region;
    // Only rows near the viewport contribute; each tile is grown by the overhang so its ring and
    // shadow are repainted too.
    const auto [first, last] = rowsIn(viewport()->rect());
    for (const QItemSelectionRange &range : selection) {
        for (int row = std::max(first, range.top()); row <= std::min(last, range.bottom()); ++row)
            region += tileRect(row).adjusted(
                -kTileOverhang, -kTileOverhang, kTileOverhang, kTileOverhang);
    }
    return region;
}

void CollectionGridView::updateGeometries()
{
    const int count = m_model ? m_model->rowCount() : 0;
    const int columns = geometry().columns;
    // Example: 10 records in 4 columns make 3 lines, and with tile height 220 the content is 44 +
    // 660 + 52 = 756 pixels.
    const int lines = (count + columns - 1) / columns;
    const int content = lines == 0 ? 0
                                   : 2 * GridGeometry::kPadding + lines * tileHeight()
            + (lines - 1) * GridGeometry::kRowSpacing;
    QScrollBar *bar = verticalScrollBar();
    // A wheel step is a quarter tile, never below 20 pixels.
    bar->setSingleStep(std::max(20, tileHeight() / 4));
    bar->setPageStep(viewport()->height());
    // The range never goes below 0, so content shorter than the viewport does not scroll.
    bar->setRange(0, std::max(0, content - viewport()->height()));
    QAbstractItemView::updateGeometries();
}

void CollectionGridView::resizeEvent(QResizeEvent *event)
{
    QAbstractItemView::resizeEvent(event);
    // A new width changes columns and content height, so the scroll range is recomputed.
    updateGeometries();
}

void CollectionGridView::paintEvent(QPaintEvent *event)
{
    if (!m_model)
        return;
    QPainter painter(viewport());
    // An empty model paints nothing on the viewport.
    if (m_model->rowCount() == 0)
        return;
    // Tiles whose ring or shadow reaches into the damaged area are repainted as well.
    const QRect exposed
        = event->rect().adjusted(-kTileOverhang, -kTileOverhang, kTileOverhang, kTileOverhang);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QList<std::pair<QStyleOptionViewItem, QModelIndex>> tiles;
    const auto [first, last] = rowsIn(event->rect());
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = m_model->index(row, 0);
        option.rect = tileRect(row);
        if (!option.rect.intersects(exposed))
            continue;
        // Each tile's state starts from Enabled so the shared option carries nothing over from the
        // previous tile.
        option.state = QStyle::State_Enabled;
        if (selectionModel()->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (index == m_hovered)
            option.state |= QStyle::State_MouseOver;
        if (index == currentIndex() && hasFocus())
            option.state |= QStyle::State_HasFocus;
        tiles.append({ option, index });
    }
    // The covers of the whole page are painted together, off this thread.
    auto *tileDelegate = qobject_cast<CollectionTileDelegate *>(itemDelegate());
    // Any other delegate is painted tile by tile.
    if (!tileDelegate) {
        for (const auto &[tileOption, index] : std::as_const(tiles))
            itemDelegate()->paint(&painter, tileOption, index);
        return;
    }
    QList<TileArt> arts;
    arts.reserve(tiles.size());
    for (const auto &[tileOption, index] : std::as_const(tiles))
        arts.append(
            CollectionTileDelegate::tileArt(tileOption, index, viewport()->devicePixelRatio()));
    // All tiles' art is prepared in one call, then each is painted with the art at the same
    // position in the list.
    tileDelegate->prepare(arts);
    for (qsizetype i = 0; i < tiles.size(); ++i)
        tileDelegate->paintTile(&painter, tiles[i].first, tiles[i].second, arts[i]);
}

void CollectionGridView::setHovered(const QModelIndex &index)
{
    if (index == m_hovered)
        return;
    // Both the old and the new tile are repainted, grown by the overhang; an invalid index gives a
    // null rect and is skipped.
    const QRect old = m_hovered.isValid() ? visualRect(m_hovered) : QRect();
    m_hovered = index;
    for (const QRect &rect : { old, index.isValid() ? visualRect(index) : QRect() }) {
        if (!rect.isNull())
            viewport()->update(
                rect.adjusted(-kTileOverhang, -kTileOverhang, kTileOverhang, kTileOverhang));
    }
}

void CollectionGridView::mousePressEvent(QMouseEvent *event)
{
    // The base class's press handling is not run, so the selection changes only through
    // CollectionSelection below.
    setFocus(Qt::MouseFocusReason);
    const QModelIndex index = indexAt(event->position().toPoint());
    // A right click opens the menu and never changes the selection.
    if (event->button() != Qt::LeftButton)
        return;
    // A left click on empty space clears the selection.
    if (!index.isValid()) {
        m_selection->setIds({});
        return;
    }
    // A valid index means indexAt found a model, so m_model is set here.
    const QUuid id = m_model->idAt(index.row());
    // Ctrl toggles the clicked record; a plain click selects only it.
    if (event->modifiers() & Qt::ControlModifier)
        m_selection->toggle(id);
    else
        m_selection->setIds({ id });
    moveAnchor(index);
}

void CollectionGridView::moveAnchor(const QModelIndex &index)
{
    // The item view starts a Shift range where the current index was last set without one.
    m_movingAnchor = true;
    // m_movingAnchor makes selectionCommand return NoUpdate, so setting the current index leaves
    // the selection CollectionSelection just set.
    setCurrentIndex(index);
    m_movingAnchor = false;
}

QItemSelectionModel::SelectionFlags CollectionGridView::selectionCommand(
    const QModelIndex &index, const QEvent *event) const
{
    if (m_movingAnchor)
        return QItemSelectionModel::NoUpdate;
    return QAbstractItemView::selectionCommand(index, event);
}

void CollectionGridView::mouseMoveEvent(QMouseEvent *event)
{
    setHovered(indexAt(event->position().toPoint()));
}

// Empty so the base class's release handling does not touch the selection.
void CollectionGridView::mouseReleaseEvent(QMouseEvent *) { }

void CollectionGridView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    // The edit action receives the record's id, and nothing happens when no action is set.
    if (index.isValid() && m_actions.edit)
        m_actions.edit(m_model->idAt(index.row()));
}

void CollectionGridView::leaveEvent(QEvent *event)
{
    setHovered({});
    QAbstractItemView::leaveEvent(event);
}

void CollectionGridView::contextMenuEvent(QContextMenuEvent *event)
{
    // A mouse-triggered menu targets the tile under the pointer; a keyboard one targets the
    // current index.
    QModelIndex index
        = event->reason() == QContextMenuEvent::Mouse ? indexAt(event->pos()) : currentIndex();
    if (!index.isValid() || !m_model)
        return;
    // CollectionSelection decides from the clicked id which records the menu acts on.
    const QList<QUuid> targets = m_selection->menuTargets(m_model->idAt(index.row()));
    QMenu menu(this);
    fillRecordContextMenu(menu, *m_context, targets, m_actions);
    menu.exec(event->globalPos());
}

void CollectionGridView::focusInEvent(QFocusEvent *event)
{
    // The keyboard comes in at the selection, not at the first record.
    if (event->reason() != Qt::MouseFocusReason)
        m_selection->ensureCurrent();
    QAbstractItemView::focusInEvent(event);
}

void CollectionGridView::keyPressEvent(QKeyEvent *event)
{
    // The shared collection keys come first; any key they leave goes to the base class, which
    // moves through moveCursor.
    if (handleCollectionKey(*this, *event, *m_selection, m_actions))
        return;
    QAbstractItemView::keyPressEvent(event);
}

void CollectionGridView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QAbstractItemView::currentChanged(current, previous);
    // Screen readers follow the keyboard from tile to tile.
    if (QAccessible::isActive() && current.isValid() && hasFocus()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        // The child number is the row, matching GridAccessible's numbering of tiles.
        event.setChild(current.row());
        QAccessible::updateAccessibility(&event);
    }
}

void CollectionGridView::deleteSelection()
{
    deleteVisibleSelection(*m_selection, m_actions);
}

} // namespace vorla

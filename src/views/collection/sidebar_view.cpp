/*
 * Shows the sidebar as a one-column tree. The top-level items are section headers, and their
 * children are the rows the user can pick, each carrying its SidebarItem and its count in custom
 * roles. setCounts rebuilds every item from scratch, then highlights the stored choice again and
 * restores the scroll position. While rows are built or highlighted by code, m_rebuilding keeps
 * choiceChanged from being emitted, so the signal reports only the user's own moves. The
 * overridden cursor, selection, keyboard-search and mouse handlers keep headers from ever becoming
 * current, and a private delegate paints headers as small dim bold text and rows with a rounded
 * count badge.
 */
#include "views/collection/sidebar_view.h"

#include "views/components/symbol_icon.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace vorla {

namespace {

// Rows with a count badge at the trailing edge; section headers in small bold text.
class SidebarDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Rows are told apart from headers by the count role, which only addRow sets.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QVariant count = index.data(SidebarView::CountRole);
        if (!count.isValid()) {
            QStyleOptionViewItem header = option;
            initStyleOption(&header, index);
            header.font.setBold(true);
            // Headers use 0.85 of the view's font size, and their selected and hover states are
            // cleared so they never show a highlight.
            header.font.setPointSizeF(option.font.pointSizeF() * 0.85);
            QColor dim = option.palette.color(QPalette::Text);
            dim.setAlphaF(0.55);
            header.palette.setColor(QPalette::Text, dim);
            header.state &= ~(QStyle::State_Selected | QStyle::State_MouseOver);
            QStyledItemDelegate::paint(painter, header, index);
            return;
        }
        const QString badge = QString::number(count.toLongLong());
        QFont font = option.font;
        font.setPointSizeF(option.font.pointSizeF() * 0.85);
        const QFontMetrics metrics(font);
        // The badge is as wide as the number's advance plus 12 pixels, but never narrower than 22:
        // a "5" that is 7 pixels wide gives 22, and a "1234" that is 30 pixels wide gives 42.
        const int badgeWidth = std::max(metrics.horizontalAdvance(badge) + 12, 22);
        // The badge sits 6 pixels in from the row's right edge, centred vertically, and stands 2
        // pixels taller than the font's line height.
        const QRect badgeRect(option.rect.right() - badgeWidth - 6, option.rect.center().y() - metrics.height() / 2 - 1,
                              badgeWidth, metrics.height() + 2);

        // The highlight spans the whole row; only the title gives way to the badge.
        QStyleOptionViewItem row = option;
        initStyleOption(&row, index);
        const QStyle *style = row.widget ? row.widget->style() : QApplication::style();
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &row, row.widget);
        // The title must stop 6 pixels before the badge; the room is clamped at 0 when the row is
        // too narrow, so the title is then elided to nothing.
        const int room = std::max(0, badgeRect.left() - 6 - textRect.left());
        row.text = row.fontMetrics.elidedText(row.text, row.textElideMode, room);
        style->drawControl(QStyle::CE_ItemViewItem, &row, painter, row.widget);

        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The badge's colours come from the highlighted text on a selected row and from the normal
        // text otherwise, so the badge stays readable on the highlight.
        const bool selected = option.state & QStyle::State_Selected;
        QColor fill = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        // The fill is 25% opaque on a selected row and 10% otherwise; the number is drawn at 100%
        // and 65%.
        fill.setAlphaF(selected ? 0.25 : 0.1);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        // A corner radius of half the height gives the badge fully rounded ends.
        painter->drawRoundedRect(badgeRect, badgeRect.height() / 2.0, badgeRect.height() / 2.0);
        QColor text = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        text.setAlphaF(selected ? 1.0 : 0.65);
        painter->setPen(text);
        painter->setFont(font);
        painter->drawText(badgeRect, Qt::AlignCenter, badge);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Rows are at least 26 pixels high and headers at least 24.
        size.setHeight(std::max(size.height(), index.data(SidebarView::CountRole).isValid() ? 26 : 24));
        return size;
    }
};

} // namespace

SidebarView::SidebarView(QWidget *parent)
    : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(false);
    // Sections cannot be collapsed, and setCounts expands every one of them after each rebuild.
    setItemsExpandable(false);
    setIndentation(8);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
    setIconSize({16, 16});
    setUniformRowHeights(false);
    setItemDelegate(new SidebarDelegate(this));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAccessibleName(tr("Sidebar"));
    setBackgroundRole(QPalette::Window);
    viewport()->setBackgroundRole(QPalette::Window);
    // Every change of the current item goes through currentRowChanged, which decides whether the
    // user made it.
    connect(this, &QTreeWidget::currentItemChanged, this, &SidebarView::currentRowChanged);
    // Builds the rows from default-constructed counts, so the Library section exists before any
    // data arrives.
    setCounts({});
}

QTreeWidgetItem *SidebarView::addSection(const QString &title)
{
    // Headers are the top-level items; isHeader relies on this to recognise them by their missing
    // parent.
    auto *section = new QTreeWidgetItem(this, {title});
    // Enabled, or its rows would be disabled with it; the mouse and key handlers pass it by.
    section->setFlags(Qt::ItemIsEnabled);
    section->setExpanded(true);
    return section;
}

void SidebarView::addRow(QTreeWidgetItem *section, const QString &title, const QString &symbol,
                         const SidebarItem &item, qsizetype count)
{
    auto *row = new QTreeWidgetItem(section, {title});
    // Each symbol's icon is reused from m_icons and created only on first use.
    auto icon = m_icons.find(symbol);
    if (icon == m_icons.end())
        icon = m_icons.insert(symbol, symbolIcon(symbol));
    row->setIcon(0, *icon);
    row->setData(0, ItemRole, QVariant::fromValue(item));
    // The count is stored as qlonglong, which the delegate reads back with toLongLong.
    row->setData(0, CountRole, qlonglong(count));
    // The badge is painted; a screen reader hears the count with the title.
    row->setData(0, Qt::AccessibleTextRole,
        count == 1 ? tr("%1, 1 record").arg(title) : tr("%1, %2 records").arg(title).arg(count));
    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren);
}

void SidebarView::setCounts(const SidebarCounts &counts)
{
    // Set before clear(), because removing the current item changes the current row and would
    // otherwise emit a choice.
    m_rebuilding = true;
    // The scroll position is saved here and restored after the rebuild, so an update of the counts
    // does not jump the list back to its top.
    const int scroll = verticalScrollBar()->value();
    clear();
    QTreeWidgetItem *library = addSection(tr("Library"));
    addRow(library, QStringLiteral("All Records"), QStringLiteral("square.stack"), SidebarItem::all(), counts.all);
    addRow(library, QStringLiteral("Favorites"), QStringLiteral("heart"), SidebarItem::favorites(), counts.favorites);
    addRow(library, QStringLiteral("Recently Added"), QStringLiteral("clock"), SidebarItem::recent(), counts.recent);
    addRow(library, QStringLiteral("Not Graded"), QStringLiteral("questionmark.circle"), SidebarItem::ungraded(),
           counts.ungraded);
    // A section with no rows is left out entirely, header included.
    if (!counts.genres.isEmpty()) {
        QTreeWidgetItem *genres = addSection(tr("Genres"));
        // Rows appear in the iteration order of the counts container.
        for (const auto &[genre, count] : counts.genres)
            addRow(genres, genre, QStringLiteral("music.note"), SidebarItem::ofGenre(genre), count);
    }
    if (!counts.decades.isEmpty()) {
        QTreeWidgetItem *decades = addSection(tr("Decades"));
        for (const auto &[decade, count] : counts.decades)
            addRow(decades, decadeTitle(decade), QStringLiteral("calendar"), SidebarItem::ofDecade(decade), count);
    }
    expandAll();
    // Highlights the stored choice among the new rows; when its row is gone, nothing is
    // highlighted but m_choice is kept.
    highlightChoice();
    verticalScrollBar()->setValue(scroll);
    m_rebuilding = false;
}

void SidebarView::setChoice(const std::optional<SidebarItem> &choice)
{
    // Setting the same choice again does nothing; a new one is stored and highlighted with the
    // guard set, so changing it from code emits no choiceChanged.
    if (choice == m_choice)
        return;
    m_choice = choice;
    m_rebuilding = true;
    highlightChoice();
    m_rebuilding = false;
}

QTreeWidgetItem *SidebarView::rowFor(const SidebarItem &item) const
{
    // A linear search that checks only section children, so a header can never match.
    for (int s = 0; s < topLevelItemCount(); ++s) {
        QTreeWidgetItem *section = topLevelItem(s);
        for (int r = 0; r < section->childCount(); ++r) {
            if (section->child(r)->data(0, ItemRole).value<SidebarItem>() == item)
                return section->child(r);
        }
    }
    return nullptr;
}

QStringList SidebarView::sectionTitles() const
{
    QStringList titles;
    for (int s = 0; s < topLevelItemCount(); ++s)
        titles.append(topLevelItem(s)->text(0));
    return titles;
}

bool SidebarView::isHeader(const QModelIndex &index) const
{
    // A header is exactly a valid index without a valid parent, that is, a top-level item.
    return index.isValid() && !index.parent().isValid();
}

QModelIndex SidebarView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex start = currentIndex();
    // The base class computes the target first, and the loop below only corrects it when it lands
    // on a header.
    QModelIndex next = QTreeWidget::moveCursor(cursorAction, modifiers);
    // A header is stepped over in the direction of travel; Left (to the parent) stays put.
    const bool up = cursorAction == MoveUp || cursorAction == MovePrevious;
    const bool sideways = cursorAction == MoveLeft || cursorAction == MoveRight;
    // Up from the first genre row lands on the Genres header, so indexAbove steps on to the last
    // Library row. Above the Library header there is nothing, the index becomes invalid, and the
    // cursor stays at start.
    while (isHeader(next)) {
        if (sideways)
            return start;
        next = up ? indexAbove(next) : indexBelow(next);
    }
    return next.isValid() ? next : start;
}

QItemSelectionModel::SelectionFlags SidebarView::selectionCommand(const QModelIndex &index,
                                                                  const QEvent *event) const
{
    // A click on or a move onto a header changes no selection.
    if (isHeader(index))
        return QItemSelectionModel::NoUpdate;
    return QTreeWidget::selectionCommand(index, event);
}

void SidebarView::keyboardSearch(const QString &search)
{
    // Typing a header's first letters leaves the current row where it was.
    const QPersistentModelIndex before = currentIndex();
    QTreeWidget::keyboardSearch(search);
    if (isHeader(currentIndex()))
        setCurrentIndex(before);
}

void SidebarView::mousePressEvent(QMouseEvent *event)
{
    // A header is never made current, so the highlight stays on the choice.
    if (isHeader(indexAt(event->position().toPoint()))) {
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

void SidebarView::mouseMoveEvent(QMouseEvent *event)
{
    // A drag over a header would make it current.
    if (event->buttons() != Qt::NoButton && isHeader(indexAt(event->position().toPoint()))) {
        event->accept();
        return;
    }
    QTreeWidget::mouseMoveEvent(event);
}

void SidebarView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (isHeader(indexAt(event->position().toPoint()))) {
        event->accept();
        return;
    }
    QTreeWidget::mouseDoubleClickEvent(event);
}

void SidebarView::highlightChoice()
{
    // An empty choice highlights the All Records row.
    QTreeWidgetItem *row = rowFor(m_choice.value_or(SidebarItem::all()));
    if (row) {
        setCurrentItem(row);
    } else {
        // A choice that has no row leaves no row looking current or selected.
        clearSelection();
        setCurrentItem(nullptr);
    }
}

void SidebarView::currentRowChanged()
{
    // Changes caused by the rebuild or by setChoice are not the user's and are ignored here.
    if (m_rebuilding)
        return;
    QTreeWidgetItem *row = currentItem();
    // Ignores having no current item and ignores headers, which carry no ItemRole data.
    if (!row || !row->data(0, ItemRole).isValid())
        return;
    const SidebarItem item = row->data(0, ItemRole).value<SidebarItem>();
    // Picking the row that is already the choice emits nothing.
    if (m_choice == item)
        return;
    m_choice = item;
    emit choiceChanged(item);
}

} // namespace vorla

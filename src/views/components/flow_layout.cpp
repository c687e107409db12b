/*
 * Places items left to right and wraps them into rows. arrange is the single placing rule:
 * heightForWidth, sizeHint and setGeometry each pass it the sizes that itemSizes gives at their
 * width, so the height that is asked for matches the geometry that is set. The layout deletes its
 * remaining items when it is destroyed.
 */
#include "views/components/flow_layout.h"

#include <QWidget>

#include <algorithm>

namespace vorla {

FlowLayout::FlowLayout(int spacing, QWidget *parent)
    : QLayout(parent)
{
    setSpacing(spacing);
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

FlowLayout::Arrangement FlowLayout::arrange(const QList<QSize> &sizes, int width, int spacing)
{
    Arrangement result;
    // The sums are 64-bit, so adding widths past a very large width cannot overflow int.
    qint64 x = 0;
    qint64 y = 0;
    qint64 rowHeight = 0;
    qint64 maxX = 0;
    for (const QSize &size : sizes) {
        // A row breaks only after its first item, so an item wider than width still gets a row of
        // its own. With widths 50 and 60, width 100 and spacing 6, the second item would end at
        // 116, so it starts the next row.
        if (x > 0 && x + size.width() > width) {
            y += rowHeight + spacing;
            x = 0;
            rowHeight = 0;
        }
        result.points.append(QPoint(int(x), int(y)));
        x += size.width() + spacing;
        // Subtracting spacing leaves out the gap after the last item of a row.
        maxX = std::max(maxX, x - spacing);
        rowHeight = std::max<qint64>(rowHeight, size.height());
    }
    result.size = QSize(int(maxX), int(y + rowHeight));
    return result;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

QList<QSize> FlowLayout::itemSizes(int width) const
{
    QList<QSize> sizes;
    sizes.reserve(m_items.size());
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty()) {
            // Hidden items get a zero size, which keeps points and sizes aligned by index with
            // m_items.
            sizes.append(QSize(0, 0));
            continue;
        }
        QSize size = item->sizeHint();
        // An item wider than the row shrinks to the row's width, but never below its own minimum
        // width.
        if (size.width() > width)
            size.setWidth(std::max(width, item->minimumSize().width()));
        sizes.append(size);
    }
    return sizes;
}

int FlowLayout::heightForWidth(int width) const
{
    const QMargins m = margins();
    const int inner = std::max(width - m.left() - m.right(), 0);
    return arrange(itemSizes(inner), inner, spacing()).size.height() + m.top() + m.bottom();
}

QSize FlowLayout::sizeHint() const
{
    const QMargins m = margins();
    return arrange(itemSizes(), unlimitedWidth, spacing()).size
        + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::minimumSize() const
{
    // Narrow enough to wrap down to the widest single item, narrowed as far as it allows.
    QSize widest(0, 0);
    for (QLayoutItem *item : m_items) {
        if (!item->isEmpty())
            widest
                = widest.expandedTo(QSize(item->minimumSize().width(), item->sizeHint().height()));
    }
    const QMargins m = margins();
    return widest + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    // Items are placed inside the margins, at the points arrange computed relative to the inner
    // top-left.
    const QRect inner = rect.marginsRemoved(margins());
    const QList<QSize> sizes = itemSizes(inner.width());
    const Arrangement arrangement = arrange(sizes, inner.width(), spacing());
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        m_items[i]->setGeometry(QRect(inner.topLeft() + arrangement.points[i], sizes[i]));
    }
}

} // namespace vorla

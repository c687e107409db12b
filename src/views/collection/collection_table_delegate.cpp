/*
 * Paints table cells. The cover, title and rating columns get their own content over the style's
 * normal background and selection. Every other column, and any cell whose model is not a
 * CollectionModel, uses the default painting. initStyleOption dims the text of three secondary
 * columns while they are unselected. paint calls it for its background too, so both paths share
 * that option setup.
 */
#include "views/collection/collection_table_delegate.h"

#include "views/collection/collection_cover.h"
#include "views/collection/collection_model.h"
#include "views/components/cover_painter.h"

#include <QApplication>
#include <QPainter>

namespace vorla {

namespace {

// The catalog number, format and condition columns are the ones drawn with dimmed text.
bool isSecondaryColumn(int column)
{
    return column == CollectionModel::catalogNumber || column == CollectionModel::format
        || column == CollectionModel::condition;
}

void paintStars(
    QPainter &painter, const QRectF &cell, int rating, const QStyleOptionViewItem &option)
{
    // Converts 9 points to pixels at the device's logical DPI: 96 dpi gives 12 px. The pixel size
    // keeps the stars independent of the cell font's size.
    const qreal size = 9 * painter.device()->logicalDpiY() / 72.0;
    QFont font = option.font;
    font.setPixelSize(int(std::round(size)));
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    qreal x = cell.left() + 4;
    QColor empty = option.palette.color(QPalette::Text);
    empty.setAlphaF(0.3);
    // Always draws five glyphs, filled for 1..rating and outlined for the rest: a rating of 0
    // shows five outlines, and any rating above 5 shows five filled stars.
    for (int star = 1; star <= 5; ++star) {
        const bool filled = star <= rating;
        const QString glyph = filled ? QStringLiteral("\u2605") : QStringLiteral("\u2606");
        painter.setPen(filled ? QColor(255, 204, 0) : empty);
        const qreal width = metrics.horizontalAdvance(glyph);
        painter.drawText(QRectF(x, cell.top(), width, cell.height()), Qt::AlignCenter, glyph);
        // Each star moves x by its own glyph width plus a 2 px gap, starting 4 px in from the
        // cell's left edge.
        x += width + 2;
    }
}

} // namespace

void CollectionTableDelegate::initStyleOption(
    QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Selected cells keep the full text color so they stay readable on the highlight.
    if (isSecondaryColumn(index.column()) && !(option->state & QStyle::State_Selected)) {
        QColor dim = option->palette.color(QPalette::Text);
        dim.setAlphaF(0.6);
        option->palette.setColor(QPalette::Text, dim);
    }
}

void CollectionTableDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const CollectionModel *>(index.model());
    const int column = index.column();
    // A failed model cast falls back to the default painting just as other columns do, so recordAt
    // and the custom roles are only used on a CollectionModel.
    if (!model
        || (column != CollectionModel::cover && column != CollectionModel::title
            && column != CollectionModel::rating)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }

    // Background and selection as for any cell, then the column's own content.
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // Clearing the text and icon makes the style draw only the cell's background and selection
    // state; the custom content is drawn over it.
    background.text.clear();
    background.icon = {};
    const QWidget *widget = option.widget;
    // Uses the view's own style when there is a widget, so these cells match the ones the view
    // paints itself.
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    // The save covers the render hints, fonts and pens set below; it is undone by the restore at
    // the end of each branch.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF cell = option.rect;
    if (column == CollectionModel::cover) {
        // A 30 by 30 square centred in the cell, whatever the cell's size.
        QRectF square(0, 0, 30, 30);
        square.moveCenter(cell.center());
        paintSquareImage(*painter, square,
            recordThumbnail(model->recordAt(index.row()), square.width(), option, index),
            index.data(CollectionModel::SeedRole).toString(), 3, option.palette);
    } else if (column == CollectionModel::title) {
        const bool selected = option.state & QStyle::State_Selected;
        const QColor text
            = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        const QString title = index.data(Qt::DisplayRole).toString();
        const bool favorite = index.data(CollectionModel::FavoriteRole).toBool();
        const QFontMetricsF metrics(option.font);
        QFont small = option.font;
        small.setPointSizeF(option.font.pointSizeF() * 0.8);
        // Reserves room for the heart: its advance in the 80 percent font plus a 4 px gap, or zero
        // when the record is not a favourite.
        const qreal heart
            = favorite ? QFontMetricsF(small).horizontalAdvance(QStringLiteral("\u2665")) + 4 : 0;
        // The title is inset 4 px on each side and loses the heart's width, so elision leaves room
        // for the heart.
        const QRectF textRect = cell.adjusted(4, 0, -4 - heart, 0);
        const QString elided = metrics.elidedText(title, Qt::ElideRight, textRect.width());
        painter->setFont(option.font);
        painter->setPen(text);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, elided);
        if (favorite) {
            // The heart follows the end of the elided title, not the cell's right edge, so a short
            // title has its heart right after it.
            const qreal x = textRect.left() + metrics.horizontalAdvance(elided) + 4;
            painter->setFont(small);
            // The heart's color is fixed rather than taken from the palette, so it stays the same
            // on a selected row.
            painter->setPen(QColor(255, 55, 125));
            painter->drawText(QRectF(x, cell.top(), heart, cell.height()),
                Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("\u2665"));
        }
    } else {
        // Stars come from the RatingRole integer, not from the display text.
        paintStars(*painter, cell, index.data(CollectionModel::RatingRole).toInt(), option);
    }
    painter->restore();
}

} // namespace vorla

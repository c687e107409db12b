/*
 * Paints a label's plain text through a private QTextDocument so it can wrap anywhere, and keeps a
 * mouse or keyboard selection as two positions in that document. Every size query, paint and hit
 * test first calls layout(), which brings the document up to date with the label's font,
 * horizontal alignment, text and the width asked for; a changed text clears the selection.
 * Painting and hit testing share textOrigin(), so a click maps to the same place the text is
 * drawn.
 */
#include "views/components/wrapping_label.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QTextCursor>

#include <cmath>

namespace vorla {

WrappingLabel::WrappingLabel(QWidget *parent)
    : WrappingLabel(QString(), parent)
{ }

WrappingLabel::WrappingLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Click focus only, so Tab passes over the label, but a click lets it take Ctrl+C and Ctrl+A.
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::IBeamCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // No document margin, so the document's size is the text's own and the label's margins alone
    // set the spacing.
    m_document.setDocumentMargin(0);
    m_document.setUndoRedoEnabled(false);
}

QTextDocument &WrappingLabel::layout(qreal width) const
{
    const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
    // A new font or alignment rebuilds the options and empties the cached text, which forces the
    // text step below to reload the document.
    if (m_laidOutFont != font() || m_laidOutAlignment != horizontal) {
        m_laidOutFont = font();
        m_laidOutAlignment = horizontal;
        m_document.setDefaultFont(font());
        QTextOption option(horizontal);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_document.setDefaultTextOption(option);
        m_laidOutText = QString();
        m_document.setPlainText(QString());
    }
    if (m_laidOutText != text()) {
        m_laidOutText = text();
        m_document.setPlainText(m_laidOutText);
        // Old selection positions could lie past the end of the new text, so the selection is
        // cleared.
        m_anchor = m_position = 0;
    }
    if (m_document.textWidth() != width)
        m_document.setTextWidth(width);
    return m_document;
}

int WrappingLabel::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    // Kept at one pixel or more, so margins wider than the widget never give the document a zero
    // or negative width; an empty text takes no height, only the margins.
    const int inner = std::max(1, width - margins.left() - margins.right() - 2 * margin());
    const qreal height = text().isEmpty() ? 0 : layout(inner).size().height();
    return int(std::ceil(height)) + margins.top() + margins.bottom() + 2 * margin();
}

QSize WrappingLabel::sizeHint() const
{
    // As wide as the text on one line, up to about eighty characters.
    const int natural = int(std::ceil(layout(-1).idealWidth()));
    const int extra = contentsMargins().left() + contentsMargins().right() + 2 * margin();
    const int width = std::min(natural, fontMetrics().averageCharWidth() * 80) + extra;
    return { width, heightForWidth(width) };
}

QSize WrappingLabel::minimumSizeHint() const
{
    // Any width serves, since the text breaks anywhere; a few characters keep it readable.
    const int natural = int(std::ceil(layout(-1).idealWidth()));
    const int extra = contentsMargins().left() + contentsMargins().right() + 2 * margin();
    const int width = std::min(natural, fontMetrics().averageCharWidth() * 4) + extra;
    return { width, heightForWidth(width) };
}

QPointF WrappingLabel::textOrigin() const
{
    const QRect box = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const qreal height = layout(box.width()).size().height();
    qreal top = box.top();
    // QRect::bottom is one pixel short of the edge, hence the +1 when the text sits at the bottom.
    if (alignment() & Qt::AlignBottom)
        top = box.bottom() + 1 - height;
    else if (alignment() & Qt::AlignVCenter)
        top = box.top() + (box.height() - height) / 2;
    return { qreal(box.left()), top };
}

void WrappingLabel::paintEvent(QPaintEvent *)
{
    const QRect box = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    QTextDocument &document = layout(box.width());
    QPainter painter(this);
    painter.translate(textOrigin());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    // The text is drawn in the widget's foreground role color rather than the palette's plain Text
    // color.
    context.palette.setColor(QPalette::Text, palette().color(foregroundRole()));
    if (m_anchor != m_position) {
        QTextCursor cursor(&document);
        cursor.setPosition(m_anchor);
        cursor.setPosition(m_position, QTextCursor::KeepAnchor);
        QAbstractTextDocumentLayout::Selection selection;
        selection.cursor = cursor;
        selection.format.setBackground(palette().brush(QPalette::Highlight));
        selection.format.setForeground(palette().brush(QPalette::HighlightedText));
        context.selections.append(selection);
    }
    document.documentLayout()->draw(&painter, context);
}

int WrappingLabel::positionAt(const QPoint &point) const
{
    const QRect box = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    QTextDocument &document = layout(box.width());
    const int position
        = document.documentLayout()->hitTest(QPointF(point) - textOrigin(), Qt::FuzzyHit);
    // A miss returns -1; clamping to 0 keeps the selection positions inside the text.
    return std::max(0, position);
}

QString WrappingLabel::selectedText() const
{
    // Called for its update of the document, at the width it already has, so the cursor reads the
    // current text.
    QTextDocument &document = layout(m_document.textWidth());
    if (m_anchor == m_position)
        return {};
    QTextCursor cursor(&document);
    cursor.setPosition(std::min(m_anchor, m_position));
    cursor.setPosition(std::max(m_anchor, m_position), QTextCursor::KeepAnchor);
    // The cursor marks paragraph ends with U+2029; the clipboard wants line breaks.
    return cursor.selectedText().replace(QChar::ParagraphSeparator, u'\n');
}

void WrappingLabel::copy() const
{
    const QString selected = selectedText();
    if (!selected.isEmpty())
        QGuiApplication::clipboard()->setText(selected);
}

void WrappingLabel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(event);
        return;
    }
    m_anchor = m_position = positionAt(event->position().toPoint());
    update();
}

void WrappingLabel::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        QLabel::mouseMoveEvent(event);
        return;
    }
    m_position = positionAt(event->position().toPoint());
    update();
}

void WrappingLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // Only where the platform has a selection clipboard does a finished drag also fill it.
    if (event->button() == Qt::LeftButton && m_anchor != m_position
        && QGuiApplication::clipboard()->supportsSelection())
        QGuiApplication::clipboard()->setText(selectedText(), QClipboard::Selection);
    QLabel::mouseReleaseEvent(event);
}

void WrappingLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QLabel::mouseDoubleClickEvent(event);
        return;
    }
    const int position = positionAt(event->position().toPoint());
    // positionAt has just brought the document up to date, so it can be used directly here.
    QTextCursor cursor(&m_document);
    cursor.setPosition(position);
    cursor.select(QTextCursor::WordUnderCursor);
    m_anchor = cursor.anchor();
    m_position = cursor.position();
    update();
}

void WrappingLabel::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        m_anchor = 0;
        m_position = int(text().size());
        update();
        return;
    }
    QLabel::keyPressEvent(event);
}

void WrappingLabel::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *copyAction = menu.addAction(tr("Copy"), this, &WrappingLabel::copy);
    copyAction->setShortcut(QKeySequence::Copy);
    // Copy stays listed but is disabled while nothing is selected.
    copyAction->setEnabled(m_anchor != m_position);
    menu.addAction(tr("Select All"), this, [this] {
        m_anchor = 0;
        m_position = int(text().size());
        update();
    })->setShortcut(QKeySequence::SelectAll);
    menu.exec(event->globalPos());
}

void WrappingLabel::focusOutEvent(QFocusEvent *event)
{
    // Like any selectable label, the selection goes when the focus does (not for the menu).
    if (event->reason() != Qt::PopupFocusReason && m_anchor != m_position) {
        m_anchor = m_position = 0;
        update();
    }
    QLabel::focusOutEvent(event);
}

} // namespace vorla

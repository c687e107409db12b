/*
 * Paints a capsule label whose layout is worked out again from the font and width on every call:
 * chipFont gives the caption size, iconSide and textRect use the same padding constants as
 * sizeHint, and shownText elides the text to fit textRect. The tooltip is refreshed on resize and
 * on font change, so it holds the full text only while the text is elided.
 */
#include "views/components/chip.h"

#include "views/components/symbol_icon.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace vorla {

namespace {
constexpr int kHorizontalPadding = 8;
constexpr int kVerticalPadding = 3;
constexpr int kIconSpacing = 4;
} // namespace

Chip::Chip(const QString &text, const QString &systemImage, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_systemImage(systemImage)
{
    // As wide as the text, or narrower with the text elided: a long format or country must
    // not widen the column it sits in.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setAccessibleName(text);
}

QFont Chip::chipFont() const
{
    QFont caption = font();
    // The caption is 0.85 of the widget's font, so a 12-point font gives a 10.2-point caption.
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    caption.setWeight(QFont::Medium);
    return caption;
}

int Chip::iconSide() const
{
    // Two pixels less than the caption's line height, so the symbol stays inside the band of the
    // text.
    return QFontMetrics(chipFont()).height() - 2;
}

QSize Chip::sizeHint() const
{
    const QFontMetrics metrics(chipFont());
    int width = metrics.horizontalAdvance(m_text) + 2 * kHorizontalPadding;
    if (!m_systemImage.isEmpty())
        width += iconSide() + kIconSpacing;
    return { width, metrics.height() + 2 * kVerticalPadding };
}

QSize Chip::minimumSizeHint() const
{
    // A letter and the ellipsis.
    const QSize full = sizeHint();
    const QFontMetrics metrics(chipFont());
    // Swaps the text's advance for that of one letter and the ellipsis; min keeps a one-letter
    // text from asking for more than its full width.
    const int shortest = full.width() - metrics.horizontalAdvance(m_text)
        + metrics.horizontalAdvance(QStringLiteral("W\u2026"));
    return { std::min(full.width(), shortest), full.height() };
}

QRect Chip::textRect() const
{
    int x = kHorizontalPadding;
    if (!m_systemImage.isEmpty())
        x += iconSide() + kIconSpacing;
    // Text starts after the symbol and its spacing when there is a symbol: with 8 padding, a
    // 14-pixel symbol and 4 spacing, it starts at x = 26.
    return QRect(x, 0, width() - x - kHorizontalPadding + 1, height());
}

QString Chip::shownText() const
{
    return QFontMetrics(chipFont()).elidedText(m_text, Qt::ElideRight, textRect().width());
}

void Chip::updateToolTip()
{
    // An empty tooltip while the text fits, so Qt shows none.
    setToolTip(shownText() == m_text ? QString() : m_text);
}

void Chip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.09);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    const QRectF capsule = QRectF(rect());
    const qreal radius = capsule.height() / 2;
    painter.drawRoundedRect(capsule, radius, radius);

    if (!m_systemImage.isEmpty()) {
        const int side = iconSide();
        symbolIcon(m_systemImage)
            .paint(&painter, QRect(kHorizontalPadding, (height() - side) / 2, side, side));
    }
    painter.setFont(chipFont());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(
        textRect(), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shownText());
}

void Chip::resizeEvent(QResizeEvent *event)
{
    updateToolTip();
    QWidget::resizeEvent(event);
}

void Chip::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        // A font change alters sizeHint, so the layout is told to query it again.
        updateGeometry();
        updateToolTip();
    }
    QWidget::changeEvent(event);
}

} // namespace vorla

/*
 * Draws the text itself, elided to the contents rectangle less the margin on each side, and
 * answers tooltip events with the full text only while shownText differs from it.
 */
#include "views/components/eliding_label.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace vorla {

ElidingLabel::ElidingLabel(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    // A preferred width lets the label shrink down to minimumSizeHint, while the height stays
    // fixed at one line.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString ElidingLabel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width() - 2 * margin());
}

QSize ElidingLabel::minimumSizeHint() const
{
    // Room for the ellipsis alone: the rest of the text gives way to its neighbours.
    const QMargins margins = contentsMargins();
    return { fontMetrics().horizontalAdvance(QStringLiteral("…")) + margins.left()
            + margins.right() + 2 * margin(),
        QLabel::minimumSizeHint().height() };
}

void ElidingLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const QRect box = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    painter.drawText(box, int(alignment()), shownText());
}

bool ElidingLabel::event(QEvent *event)
{
    // A tooltip that was set explicitly goes to QLabel's handling; otherwise the event is consumed
    // here, so QLabel shows nothing of its own.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        const auto *help = static_cast<QHelpEvent *>(event);
        if (isElided())
            QToolTip::showText(help->globalPos(), text(), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QLabel::event(event);
}

} // namespace vorla

/*
 * Supplies the inspector's shared pieces. DetailSection stacks an upper-cased, dimmed title over a
 * filled box whose vertical layout callers fill. DetailRow pairs an 80-pixel label with a wrapping
 * value and hides itself while that value is empty. Free helpers give the callout font, a font
 * whose digits share one width, and a dimmed palette.
 */
#include "views/inspector/detail_section.h"

#include "views/components/wrapping_label.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vorla {

namespace {

constexpr int kLabelWidth = 80;
constexpr qreal kBoxRadius = 10;

// The section's box: a faint fill of the text colour, so it suits light and dark palettes.
class FilledBox : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // Alpha 0.05 of the window text colour: dark text gives a light grey box, and light text gives
    // a faint light box. StatTile uses the same recipe for its background.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.05);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), kBoxRadius, kBoxRadius);
        painter.fillPath(path, fill);
    }
};

} // namespace

// Scales the point size by 0.93, so a 13-point base gives 12.09 points.
QFont calloutFont(const QFont &base)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * 0.93);
    return font;
}

// Compares the advance of each digit from 1 to 9 with that of 0. The first digit that differs
// returns the system fixed font at the base's point size, so the family changes but the size does
// not. The fuzzy comparison tolerates fractional metric noise.
QFont monospacedDigits(const QFont &base)
{
    const QFontMetricsF metrics(base);
    const qreal zero = metrics.horizontalAdvance(u'0');
    for (char16_t digit = u'1'; digit <= u'9'; ++digit) {
        if (!qFuzzyCompare(metrics.horizontalAdvance(QChar(digit)), zero)) {
            QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            fixed.setPointSizeF(base.pointSizeF());
            return fixed;
        }
    }
    return base;
}

// Sets alpha 0.6 on both WindowText and Text, so label-like widgets and text widgets alike draw
// dimmed.
void makeSecondary(QWidget *widget)
{
    QPalette palette = widget->palette();
    QColor text = palette.color(QPalette::WindowText);
    text.setAlphaF(0.6);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    widget->setPalette(palette);
}

// The heading shows the title upper-cased, at 80 % size and demibold, while title() still returns
// it as given.
DetailSection::DetailSection(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *heading = new QLabel(title.toUpper(), this);
    heading->setObjectName(QStringLiteral("sectionTitle"));
    QFont caption = font();
    caption.setPointSizeF(caption.pointSizeF() * 0.8);
    caption.setWeight(QFont::DemiBold);
    heading->setFont(caption);
    makeSecondary(heading);
    layout->addWidget(heading);
    auto *box = new FilledBox(this);
    m_content = new QVBoxLayout(box);
    m_content->setContentsMargins(12, 12, 12, 12);
    m_content->setSpacing(6);
    layout->addWidget(box);
}

// The fixed-width, top-aligned label starts the values of every row in one column and lets a
// multi-line value hang from the label's top. The value expands sideways and reports
// height-for-width, so its height follows its width. monospaced swaps in the system fixed font at
// the callout size. A new row stays hidden until setValue gets a non-empty text.
DetailRow::DetailRow(const QString &label, bool monospaced, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(label, this);
    m_label->setObjectName(QStringLiteral("rowLabel"));
    m_label->setFont(calloutFont(font()));
    m_label->setFixedWidth(kLabelWidth);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    makeSecondary(m_label);
    layout->addWidget(m_label, 0, Qt::AlignTop);
    m_value = new WrappingLabel(this);
    m_value->setObjectName(QStringLiteral("rowValue"));
    QSizePolicy grows(QSizePolicy::Expanding, QSizePolicy::Preferred);
    grows.setHeightForWidth(true);
    m_value->setSizePolicy(grows);
    QFont valueFont = calloutFont(font());
    if (monospaced) {
        QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        fixed.setPointSizeF(valueFont.pointSizeF());
        valueFont = fixed;
    }
    m_value->setFont(valueFont);
    layout->addWidget(m_value, 1);
    setAccessibleName(label);
    hide();
}

QString DetailRow::label() const
{
    return m_label->text();
}

QString DetailRow::value() const
{
    return m_value->text();
}

void DetailRow::setValue(const QString &value)
{
    m_value->setText(value);
    // Visibility follows emptiness on every call, so clearing the value hides the row again.
    setVisible(!value.isEmpty());
}

} // namespace vorla

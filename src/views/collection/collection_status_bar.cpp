/*
 * Builds the bar's widgets in one horizontal row and switches it between two states that follow
 * the refresher. While a refresh runs, the progress bar, its text and Stop replace the count, and
 * the stretch after them drops to zero so the text fills the row; otherwise the count shows beside
 * that stretch. refresherChanged is the one place that applies the switch: the constructor calls
 * it, and so does each of the refresher's three change signals. text() and isShowingProgress()
 * test the same condition, so they always agree with what is shown.
 */
#include "views/collection/collection_status_bar.h"

#include "app/metadata_refresher.h"
#include "views/collection/collection_filter.h"
#include "views/components/symbol_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>

namespace vorla {

namespace {

// A small fixed-size symbol for either end of the tile-size slider.
QLabel *symbolLabel(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(symbolIcon(name).pixmap(12, 12));
    return label;
}

} // namespace

CollectionStatusBar::CollectionStatusBar(MetadataRefresher *refresher, QWidget *parent)
    : QWidget(parent)
    , m_refresher(refresher)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    QFont small = font();
    // The smaller font and the dimmed palette are set on the bar itself, so the child widgets
    // created below inherit both.
    small.setPointSizeF(font().pointSizeF() * 0.92);
    setFont(small);
    QPalette dim = palette();
    QColor text = dim.color(QPalette::WindowText);
    // Text is drawn at 65 percent opacity; paintEvent derives its divider from this already dimmed
    // color.
    text.setAlphaF(0.65);
    dim.setColor(QPalette::WindowText, text);
    setPalette(dim);

    auto *layout = new QHBoxLayout(this);
    m_layout = layout;
    layout->setContentsMargins(14, 6, 14, 6);
    layout->setSpacing(12);

    m_progress = new QProgressBar(this);
    // The range 0..1000 lets a progress fraction show in tenths of a percent.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setFixedWidth(120);
    m_progress->setMaximumHeight(8);
    m_progressText = new QLabel(this);
    m_progressText->setObjectName(QStringLiteral("progressText"));
    m_progressText->setTextFormat(Qt::PlainText);
    // The Ignored horizontal policy lets a long title shrink below its text width instead of
    // widening the bar.
    m_progressText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_stop = new QPushButton(tr("Stop"), this);
    m_stop->setFlat(true);
    m_stop->setCursor(Qt::PointingHandCursor);
    m_stop->setStyleSheet(QStringLiteral("QPushButton { border: none; color: palette(link); padding: 0 2px; }"));
    m_count = new QLabel(this);
    layout->addWidget(m_progress);
    layout->addWidget(m_progressText, 1);
    layout->addWidget(m_stop);
    layout->addWidget(m_count);
    // The space beside the count; while the progress shows, its text takes all of it.
    layout->addStretch(1);
    // Stores the index of the stretch so refresherChanged can set its factor; this holds only
    // while the stretch is added right after the count and before the slider group.
    m_spacerIndex = layout->count() - 1;

    m_sliderGroup = new QWidget(this);
    auto *sliderLayout = new QHBoxLayout(m_sliderGroup);
    sliderLayout->setContentsMargins(0, 0, 0, 0);
    sliderLayout->setSpacing(6);
    m_slider = new QSlider(Qt::Horizontal, m_sliderGroup);
    // Tile sizes are in whole slider units; setTileSize rounds, so 180.6 becomes 181.
    m_slider->setRange(120, 280);
    m_slider->setFixedWidth(110);
    m_slider->setAccessibleName(tr("Tile size"));
    sliderLayout->addWidget(symbolLabel(QStringLiteral("square.grid.3x3"), m_sliderGroup));
    sliderLayout->addWidget(m_slider);
    sliderLayout->addWidget(symbolLabel(QStringLiteral("square.grid.2x2"), m_sliderGroup));
    layout->addWidget(m_sliderGroup);

    // Only user moves reach tileSizeEdited, because setTileSize blocks the slider's signals.
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) { emit tileSizeEdited(value); });
    connect(m_stop, &QPushButton::clicked, this, [this] {
        // The refresher may be null; then Stop does nothing, and the progress never shows because
        // isShowingProgress also needs a refresher.
        if (m_refresher)
            m_refresher->cancel();
    });
    if (m_refresher) {
        connect(m_refresher, &MetadataRefresher::isRunningChanged, this, &CollectionStatusBar::refresherChanged);
        connect(m_refresher, &MetadataRefresher::progressChanged, this, &CollectionStatusBar::refresherChanged);
        connect(m_refresher, &MetadataRefresher::currentTitleChanged, this, &CollectionStatusBar::refresherChanged);
    }
    // The starting state: the count text for zero, progress as the refresher currently stands, and
    // the slider hidden until a grid asks for it.
    setVisibleCount(0);
    refresherChanged();
    setSliderShown(false);
}

void CollectionStatusBar::setVisibleCount(qsizetype count)
{
    m_count->setText(recordCountText(count));
}

void CollectionStatusBar::setSliderShown(bool shown)
{
    m_sliderShown = shown;
    m_sliderGroup->setVisible(shown);
}

void CollectionStatusBar::setTileSize(double size)
{
    // Blocking keeps a size set from outside from echoing back as tileSizeEdited.
    const QSignalBlocker blocker(m_slider);
    m_slider->setValue(int(std::lround(size)));
}

void CollectionStatusBar::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // The divider between the collection and the bar.
    QPainter painter(this);
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.15);
    painter.setPen(line);
    // A one-pixel line along the top edge, drawn after the base paint so it lies over the filled
    // background.
    painter.drawLine(0, 0, width(), 0);
}

QString CollectionStatusBar::text() const
{
    // Returns the text of whichever label is currently shown.
    return isShowingProgress() ? m_progressText->text() : m_count->text();
}

bool CollectionStatusBar::isShowingProgress() const
{
    return m_refresher && m_refresher->isRunning();
}

void CollectionStatusBar::refresherChanged()
{
    const bool running = isShowingProgress();
    // The focus must be checked before the setVisible(false) below, because hiding the button
    // moves the focus away from it.
    if (!running && m_stop->hasFocus())
        emit stopLeavingFocus();
    m_progress->setVisible(running);
    m_progressText->setVisible(running);
    m_stop->setVisible(running);
    m_count->setVisible(!running);
    // A factor of 0 while running gives the progress text, stretch 1, all the spare space; a
    // factor of 1 otherwise keeps the count at its natural width.
    m_layout->setStretch(m_spacerIndex, running ? 0 : 1);
    if (running) {
        // The progress fraction is scaled to the bar's range: 0.25 becomes 250.
        m_progress->setValue(int(std::lround(m_refresher->progress() * 1000)));
        m_progressText->setText(
            refreshProgressText(m_refresher->completed(), m_refresher->total(), m_refresher->currentTitle()));
    }
}

} // namespace vorla

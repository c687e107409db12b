/*
 * Shows the add-record state's candidates as a list whose rows a delegate paints from item data
 * roles, and keeps the list, the selection and the failure label in step with the state's signals.
 * rebuild refills the rows whenever the candidates change and marks those already in the
 * collection. A change of current row writes the candidate id back to the state, and a
 * double-click asks for that candidate to be chosen. Thumbnails are fetched only for rows in view,
 * at most kThumbnailDownloads at a time on the given pool, and a stop source cancels them when the
 * rows are replaced or the pane goes away.
 */
#include "views/add_record/add_record_results_pane.h"

#include "app/run_task.h"
#include "core/raster_image.h"
#include "models/model_context.h"
#include "views/add_record/add_record_duplicates.h"
#include "views/add_record/add_record_services.h"
#include "views/components/cover_painter.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace vorla {

namespace {

// The roles start at Qt::UserRole so that they never collide with Qt's own roles such as
// DisplayRole.
enum Role {
    IdRole = Qt::UserRole,
    OwnedRole,
    ArtistRole,
    DetailsRole,
    LabelRole,
    CatalogNumberRole,
    SourceRole,
    SeedRole,
    ThumbnailRole,
};

// Any source other than MusicBrainz is named Discogs.
QString sourceName(MetadataSource source)
{
    return source == MetadataSource::musicBrainz ? QStringLiteral("MusicBrainz")
                                                 : QStringLiteral("Discogs");
}

// The font is taken by value, so the caller's font is left as it was.
QFont scaled(QFont font, qreal scale)
{
    font.setPointSizeF(font.pointSizeF() * scale);
    return font;
}

// One candidate a row, painted: a list of fifty rows is built in a few milliseconds.
class CandidateRowDelegate : public QStyledItemDelegate
{
public:
    explicit CandidateRowDelegate(QWidget *list)
        : QStyledItemDelegate(list)
    {
        // The row's fonts and the placeholder drawn once ahead, so that the first list of
        // candidates does not wait for their font engines.
        QImage scratch(64, 64, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&scratch);
        const Fonts fonts(list->font());
        for (const QFont &font : { fonts.base, fonts.bold, fonts.caption, fonts.small, fonts.mono, fonts.badge }) {
            painter.setFont(font);
            painter.drawText(0, 20, QStringLiteral("Ag1"));
        }
        paintSquareImage(painter, QRectF(0, 0, 56, 56), QImage(), QString(), 5, list->palette());
    }

    // The six fonts of a row, all derived from one base font: caption is 0.9 of its size, small
    // 0.8, mono a monospace caption and badge a demibold small. A 10 pt base gives 9 pt captions
    // and 8 pt badge text.
    struct Fonts
    {
        // mono and badge copy caption and small, which works only because members are initialised
        // in declaration order and caption and small are declared before them.
        explicit Fonts(const QFont &font)
            : base(font)
            , bold(font)
            , caption(scaled(font, 0.9))
            , small(scaled(font, 0.8))
            , mono(caption)
            , badge(small)
        {
            bold.setBold(true);
            mono.setStyleHint(QFont::Monospace);
            mono.setFamily(QStringLiteral("monospace"));
            badge.setWeight(QFont::DemiBold);
        }
        QFont base, bold, caption, small, mono, badge;
    };

    // All rows have one height, which setUniformItemSizes relies on: three text lines plus 14
    // pixels, but at least 64, which leaves room for the 56-pixel cover and the 4-pixel insets. A
    // 16-pixel line height gives 62, so 64 is used.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        const QFontMetrics metrics(option.font);
        return { 320, std::max(64, metrics.height() * 3 + 14) };
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override
    {
        // The style paints the row's background and selection from a copy of the option whose text
        // and icon are cleared, so it draws no text of its own under the custom lines.
        QStyleOptionViewItem panel = option;
        initStyleOption(&panel, index);
        panel.text.clear();
        panel.icon = QIcon();
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, widget);

        const bool selected = option.state & QStyle::State_Selected;
        const QPalette &palette = option.palette;
        const QColor text = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        // On the selection every line takes the highlighted text colour: faded, it is hard
        // to read on the highlight.
        QColor secondary = text;
        QColor tertiary = text;
        if (!selected) {
            secondary.setAlphaF(0.65);
            tertiary.setAlphaF(0.45);
        }

        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect rect = option.rect.adjusted(8, 4, -8, -4);
        // The 56-pixel cover sits at the left of the inset rectangle, centred vertically on the
        // row.
        const QRectF cover(rect.left(), rect.center().y() - 28 + 1, 56, 56);
        paintSquareImage(*painter, cover, index.data(ThumbnailRole).value<QImage>(),
            index.data(SeedRole).toString(), 5, palette);

        const int right = rect.right();
        // The source column takes a third of the row but at most 200 pixels. The facts column gets
        // the rest after the cover, two 12-pixel gaps and that column, so an inset row of 600
        // pixels leaves about 600 − 56 − 24 − 200 = 320 for the facts.
        const int columnWidth = std::min(200, rect.width() / 3);
        const QRect facts(int(cover.right()) + 12, rect.top(), right - int(cover.right()) - 24 - columnWidth,
            rect.height());
        const QRect source(right - columnWidth, rect.top(), columnWidth, rect.height());

        const Fonts fonts(option.font);
        const QFont &base = fonts.base, &bold = fonts.bold, &caption = fonts.caption,
                    &small = fonts.small, &mono = fonts.mono, &badgeFont = fonts.badge;

        // Three lines in the facts column, three in the source column, centred as blocks.
        auto lines = [&](const QRect &box, const QList<std::pair<QFont, QString>> &rows,
                         const QList<QColor> &colors, Qt::Alignment alignment, int reserve = 0) {
            // Each line adds its height plus 3 pixels, and the block's top is put half of that
            // total above the box's centre.
            int height = 0;
            for (const auto &row : rows)
                height += QFontMetrics(row.first).height() + 3;
            int y = box.center().y() - height / 2;
            QList<int> widths;
            for (qsizetype i = 0; i < rows.size(); ++i) {
                const QFontMetrics metrics(rows[i].first);
                // Only the first line is narrowed by reserve, which keeps the title clear of the
                // badge drawn after it.
                const int width = box.width() - (i == 0 ? reserve : 0);
                const QString elided = metrics.elidedText(rows[i].second, Qt::ElideRight, width);
                painter->setFont(rows[i].first);
                painter->setPen(colors[i]);
                painter->drawText(QRect(box.left(), y, box.width() - (i == 0 ? reserve : 0),
                                      metrics.height()),
                    alignment | Qt::AlignVCenter, elided);
                // The painted width of each elided line is returned, so that the caller can put
                // the badge right after the title's real end and not at the column's edge.
                widths.append(metrics.horizontalAdvance(elided));
                y += metrics.height() + 3;
            }
            return widths;
        };
        const bool owned = index.data(OwnedRole).toBool();
        const QString badge = AddRecordResultsPane::tr("In Collection");
        // The badge width is its text plus 12 pixels of padding and a 6-pixel gap; it is zero when
        // the release is not owned, so the title keeps the whole width.
        const int badgeWidth = owned ? QFontMetrics(badgeFont).horizontalAdvance(badge) + 12 + 6 : 0;
        const QList<int> widths = lines(facts,
            { { bold, index.data(Qt::DisplayRole).toString() },
                { base, index.data(ArtistRole).toString() },
                { caption, index.data(DetailsRole).toString() } },
            { text, secondary, secondary }, Qt::AlignLeft, badgeWidth);
        if (owned) {
            const QFontMetrics titleMetrics(bold);
            const int titleHeight = titleMetrics.height();
            // Repeats the lines lambda's block height (three line heights plus 3 pixels each) to
            // find the title line's top, so that the pill can be centred on that line.
            const int blockHeight = titleHeight + QFontMetrics(base).height()
                + QFontMetrics(caption).height() + 9;
            const int top = facts.center().y() - blockHeight / 2;
            const QFontMetrics metrics(badgeFont);
            // The pill starts 6 pixels past the title's end and is 4 pixels taller than the badge
            // text; a corner radius of half its height gives it round ends.
            const QRectF pill(facts.left() + widths.first() + 6, top + (titleHeight - metrics.height() - 4) / 2.0,
                badgeWidth - 6, metrics.height() + 4);
            painter->setPen(Qt::NoPen);
            painter->setBrush(QColor(52, 199, 89, 50));
            painter->drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
            painter->setFont(badgeFont);
            // On the selection the badge text takes the highlighted text colour; otherwise it is
            // drawn in green.
            painter->setPen(selected ? text : QColor(0x1e, 0x8a, 0x3c));
            painter->drawText(pill, Qt::AlignCenter, badge);
        }
        // No reserve is passed here, so each line of the source column gets the column's full
        // width.
        lines(source,
            { { caption, index.data(LabelRole).toString() },
                { mono, index.data(CatalogNumberRole).toString() },
                { small, index.data(SourceRole).toString() } },
            { text, secondary, tertiary }, Qt::AlignRight);
        // Restores the antialiasing, font, pen and brush set above, because the same painter
        // paints the following rows.
        painter->restore();
    }
};

// What a screen reader says for a row: the texts a sighted user reads on it, in order.
QString spokenRow(const ReleaseCandidate &candidate, bool owned)
{
    // An empty label or catalog number is dropped before the join, so a missing one leaves no
    // stray space. "Columbia" and "CL 1355" are read as "Columbia CL 1355".
    QStringList labelAndNumber { candidate.label, candidate.catalogNumber };
    labelAndNumber.removeAll(QString());
    QStringList parts { candidate.title, candidate.artist,
        candidate.year ? QString::number(*candidate.year) : QString(), candidate.country,
        candidate.format, labelAndNumber.join(u' ') };
    if (owned)
        parts.append(AddRecordResultsPane::tr("In Collection"));
    // Every empty part is removed, so the spoken text has no empty items between its commas.
    parts.removeAll(QString());
    return parts.join(QStringLiteral(", "));
}

} // namespace

AddRecordResultsPane::AddRecordResultsPane(AddRecordState *state, ModelContext *context,
    std::shared_ptr<const AddRecordServices> services, QThreadPool *pool, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_context(context)
    , m_services(std::move(services))
    , m_pool(pool)
{
    setObjectName(QStringLiteral("resultsPane"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_failure = new QLabel(this);
    m_failure->setObjectName(QStringLiteral("resultsFailure"));
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->setWordWrap(true);
    m_failure->setContentsMargins(8, 8, 8, 8);
    m_failure->setStyleSheet(QStringLiteral("QLabel { color: #e07b00; }"));
    layout->addWidget(m_failure);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("candidateList"));
    m_list->setAccessibleName(tr("Choose a Release"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setUniformItemSizes(true);
    m_list->setItemDelegate(new CandidateRowDelegate(m_list));
    layout->addWidget(m_list, 1);
    // The viewport's resize and show events are watched, so that rows coming into view without any
    // scrolling get their thumbnails too.
    m_list->viewport()->installEventFilter(this);
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this,
        &AddRecordResultsPane::loadThumbnailsInView);

    connect(state, &AddRecordState::candidatesChanged, this, &AddRecordResultsPane::rebuild);
    connect(state, &AddRecordState::selectedCandidateChanged, this,
        &AddRecordResultsPane::showSelection);
    connect(state, &AddRecordState::statusChanged, this, [this] {
        const AddRecordState::Status &status = m_state->status();
        const bool failed = status.kind == AddRecordState::Status::Kind::failure;
        m_failure->setVisible(failed);
        m_failure->setText(failed ? QStringLiteral("⚠ ") + status.message : QString());
    });
    m_failure->hide();
    // The bounds check matters: the list reports row -1 when it has no current item.
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        const QList<ReleaseCandidate> &candidates = m_state->candidates();
        if (row >= 0 && row < candidates.size())
            m_state->setSelectedCandidate(candidates.at(row).id());
    });
    connect(m_list, &QListWidget::doubleClicked, this, [this](const QModelIndex &index) {
        const QList<ReleaseCandidate> &candidates = m_state->candidates();
        if (index.row() >= 0 && index.row() < candidates.size())
            emit chooseRequested(candidates.at(index.row()));
    });
    // Fills the list with the candidates the state already holds.
    rebuild();
}

AddRecordResultsPane::~AddRecordResultsPane()
{
    stopThumbnails();
}

void AddRecordResultsPane::stopThumbnails()
{
    // A fresh stop source replaces the stopped one, because a requested stop cannot be undone and
    // later downloads need a token that is not stopped.
    m_thumbnails.request_stop();
    m_thumbnails = std::stop_source();
    // The rows whose download was given up are asked for again when they are next in view.
    m_thumbnailsRunning = 0;
    for (int row = 0; row < m_thumbnailAsked.size(); ++row) {
        if (QListWidgetItem *item = m_list->item(row); item && item->data(ThumbnailRole).isNull())
            m_thumbnailAsked[row] = false;
    }
}

QString AddRecordResultsPane::detailsLine(const ReleaseCandidate &candidate)
{
    QStringList parts;
    if (candidate.year)
        parts.append(QString::number(*candidate.year));
    // Only spaces and tabs are trimmed at each end, so a country of " US " becomes "US" and one
    // made only of spaces is left out. Year 1959, country "US" and format "LP" give "1959 · US ·
    // LP".
    for (const QString &text : { candidate.country, candidate.format }) {
        QString trimmed = text;
        while (!trimmed.isEmpty() && (trimmed.front() == u' ' || trimmed.front() == u'\t'))
            trimmed.remove(0, 1);
        while (!trimmed.isEmpty() && (trimmed.back() == u' ' || trimmed.back() == u'\t'))
            trimmed.chop(1);
        if (!trimmed.isEmpty())
            parts.append(trimmed);
    }
    return parts.join(QStringLiteral(" · "));
}

bool AddRecordResultsPane::isOwned(int row) const
{
    QListWidgetItem *item = m_list->item(row);
    return item && item->data(OwnedRole).toBool();
}

void AddRecordResultsPane::rebuild()
{
    // Downloads for the old rows are stopped first, and each callback compares the row's id, so a
    // late result never lands on a new row at the same index.
    m_thumbnails.request_stop();
    m_thumbnails = std::stop_source();
    // Signals are blocked while the list is cleared and refilled, so currentRowChanged does not
    // write a passing row back to the state as its selection.
    const QSignalBlocker blocker(m_list);
    m_list->clear();
    const QList<ReleaseCandidate> &candidates = m_state->candidates();
    // The ownership index is built once for the whole list, so the records are not walked again
    // for each candidate.
    const OwnedReleases owned(m_context->records(), candidates);
    for (const ReleaseCandidate &candidate : candidates) {
        auto *item = new QListWidgetItem(candidate.title, m_list);
        item->setData(IdRole, candidate.id());
        const bool inCollection = owned.contains(candidate);
        item->setData(OwnedRole, inCollection);
        item->setData(Qt::AccessibleTextRole, spokenRow(candidate, inCollection));
        item->setData(ArtistRole, candidate.artist);
        item->setData(DetailsRole, detailsLine(candidate));
        item->setData(LabelRole, candidate.label);
        item->setData(CatalogNumberRole, candidate.catalogNumber);
        item->setData(SourceRole, sourceName(candidate.source));
        // The artist followed by the title seeds the cover placeholder painted while a row has no
        // thumbnail.
        item->setData(SeedRole, candidate.artist + candidate.title);
        item->setToolTip(candidate.title + QStringLiteral(" — ") + candidate.artist);
    }
    // One unset asked flag per new row, and no downloads are counted yet for the new list.
    m_thumbnailAsked = QList<bool>(m_list->count(), false);
    m_thumbnailsRunning = 0;
    // Selects the state's selected candidate again if it is among the new rows.
    showSelection();
    // After the layout has placed the new rows.
    QTimer::singleShot(0, this, &AddRecordResultsPane::loadThumbnailsInView);
}

bool AddRecordResultsPane::eventFilter(QObject *watched, QEvent *event)
{
    // The load waits for a zero timer, so that it runs after the viewport has its new size and the
    // rows are laid out.
    if (watched == m_list->viewport()
        && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        QTimer::singleShot(0, this, &AddRecordResultsPane::loadThumbnailsInView);
    return QWidget::eventFilter(watched, event);
}

void AddRecordResultsPane::loadThumbnailsInView()
{
    // Nothing loads without services, while the list is hidden or when it is empty; indexAt at the
    // viewport's top left finds the first row in view.
    if (!m_services || !m_list->isVisible() || m_list->count() == 0)
        return;
    const QRect view = m_list->viewport()->rect();
    const QModelIndex top = m_list->indexAt(view.topLeft());
    if (!top.isValid())
        return;
    const QModelIndex bottom = m_list->indexAt(QPoint(view.left(), view.bottom()));
    // When the bottom edge lies below the last row, indexAt finds nothing, and the list's last row
    // ends the range.
    const int last = bottom.isValid() ? bottom.row() : m_list->count() - 1;
    const QList<ReleaseCandidate> &candidates = m_state->candidates();
    // The loop stops as soon as kThumbnailDownloads downloads run. With 4 running, the rows
    // further down wait until a download ends and its callback calls this method again.
    for (int row = top.row(); row <= last && m_thumbnailsRunning < kThumbnailDownloads; ++row) {
        if (row >= candidates.size() || row >= m_thumbnailAsked.size() || m_thumbnailAsked[row])
            continue;
        // A row is marked as asked even when it has no thumbnail URL, so later passes skip it.
        m_thumbnailAsked[row] = true;
        const ReleaseCandidate &candidate = candidates.at(row);
        if (!candidate.thumbnailURL)
            continue;
        ++m_thumbnailsRunning;
        runTask(
            m_list, m_thumbnails.get_token(),
            [services = m_services, url = *candidate.thumbnailURL](std::stop_token stop) {
                // Runs on the pool: it fetches the bytes with the stop token and decodes them into
                // an image.
                return RasterImage::decode(services->thumbnail(url, stop));
            },
            [this, row, id = candidate.id()](TaskResult<QImage> result) {
                // Frees a download slot and stores the image only if the row still holds the same
                // candidate and decoding gave a non-null image. It then calls the loader again to
                // fill the freed slot.
                --m_thumbnailsRunning;
                QListWidgetItem *target = m_list->item(row);
                if (target && target->data(IdRole).toString() == id && result.hasValue()
                    && !result.get().isNull())
                    target->setData(ThumbnailRole, result.get());
                loadThumbnailsInView();
            },
            m_pool);
    }
}

void AddRecordResultsPane::showSelection()
{
    // Signals are blocked, so making the row current does not echo back to the state; with no
    // selected id, or no row holding it, the selection is cleared.
    const std::optional<QString> selected = m_state->selectedCandidate();
    const QSignalBlocker blocker(m_list);
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem *item = m_list->item(row);
        if (selected && item->data(IdRole).toString() == *selected) {
            m_list->setCurrentItem(item);
            return;
        }
    }
    m_list->clearSelection();
}

} // namespace vorla

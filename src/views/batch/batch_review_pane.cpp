/*
 * Builds the batch review screen and keeps it in step with the shared matcher. The header shows
 * reading progress, matching progress or a summary, with filter buttons and the fields applied to
 * added records; a stack in the middle shows the row list, an empty note or a "looking for
 * records" page; the footer holds the close, add-more, clear and add buttons. Matcher signals lead
 * to syncRows, itemChanged or applyFilter, which set the list's ids, pick the page and then
 * refresh the counts and progress. User edits go straight to the matcher's setters, and its change
 * signals flow back through updateFields.
 */
#include "views/batch/batch_review_pane.h"

#include "app/batch/batch_matcher.h"
#include "models/grading.h"
#include "views/batch/batch_review_list.h"
#include "views/components/busy_indicator.h"
#include "views/components/focused_wheel.h"
#include "views/components/labelled_picker.h"
#include "views/components/segment_button.h"
#include "views/components/segment_group.h"
#include "views/components/symbol_icon.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vorla {

namespace {

using BatchReview::Filter;

// The progress bar's range; the done fraction is scaled to it, so 37 of 120 items done gives 37 *
// 1000 / 120 = 308.
constexpr int kProgressSteps = 1000;

// The font is taken by value, so the caller's font is untouched; bold is always set explicitly, so
// passing false clears bold on an already bold font.
QFont scaled(QFont font, qreal scale, bool bold = false)
{
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setBold(bold);
    return font;
}

// Secondary labels use the placeholder colour from the widget's own palette as their text colour,
// so they follow the current theme.
void makeSecondary(QWidget *widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    widget->setPalette(palette);
}

// One entry per grading in allGradings order, each carrying int(grading) as item data;
// updateFields finds entries by that data and the activated handlers read it back, so entry order
// does not matter.
QComboBox *gradingPicker(const char *name, QWidget *parent)
{
    auto *picker = new LabelledPicker(parent);
    picker->setObjectName(QString::fromLatin1(name));
    for (const Grading grading : allGradings)
        picker->addItem(shortLabel(grading), int(grading));
    takeWheelOnlyWhenFocused(picker);
    return picker;
}

// The centred note shown in place of an empty list.
QWidget *centred(QWidget *content, QWidget *parent)
{
    // Equal stretches above and below keep the content vertically centred however tall the stack
    // grows.
    auto *page = new QWidget(parent);
    auto *layout = new QVBoxLayout(page);
    layout->addStretch(1);
    layout->addWidget(content, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

} // namespace

BatchReviewPane::BatchReviewPane(
    BatchMatcher *matcher, BatchItemRow::ThumbnailFetch fetch, QThreadPool *pool, QWidget *parent)
    : QWidget(parent)
    , m_matcher(matcher)
{
    setObjectName(QStringLiteral("reviewPane"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    auto *topLine = new QFrame(this);
    topLine->setFrameShape(QFrame::HLine);
    topLine->setFrameShadow(QFrame::Sunken);
    layout->addWidget(topLine);

    m_listPages = new QStackedWidget(this);
    // The fetch callback is moved into the list, which owns the row widgets and the thumbnail
    // cache.
    m_list = new BatchReviewList(m_matcher, std::move(fetch), pool, m_listPages);
    connect(m_list, &BatchReviewList::removeRequested, this,
        [this](const QUuid &removed) { removeRows({ int(filteredIDs().indexOf(removed)) }); });
    m_listPages->addWidget(m_list);

    auto *empty = new QWidget(m_listPages);
    auto *emptyLayout = new QVBoxLayout(empty);
    emptyLayout->setSpacing(6);
    auto *emptyIcon = new QLabel(empty);
    emptyIcon->setPixmap(symbolIcon(QStringLiteral("line.3.horizontal.decrease.circle"),
        palette().color(QPalette::PlaceholderText))
                             .pixmap(QSize(40, 40)));
    emptyLayout->addWidget(emptyIcon, 0, Qt::AlignHCenter);
    auto *emptyTitle = new QLabel(tr("Nothing here"), empty);
    emptyTitle->setFont(scaled(emptyTitle->font(), 1.3, true));
    emptyLayout->addWidget(emptyTitle, 0, Qt::AlignHCenter);
    auto *emptyText = new QLabel(tr("No lines match this filter."), empty);
    makeSecondary(emptyText);
    emptyLayout->addWidget(emptyText, 0, Qt::AlignHCenter);
    // The stack is switched by widget pointer in applyFilter, so the order the pages are added
    // only decides the first page shown (the list).
    m_emptyState = centred(empty, m_listPages);
    m_emptyState->setObjectName(QStringLiteral("emptyState"));
    m_listPages->addWidget(m_emptyState);

    auto *looking = new QWidget(m_listPages);
    auto *lookingLayout = new QVBoxLayout(looking);
    lookingLayout->addWidget(new BusyIndicator(24, looking), 0, Qt::AlignHCenter);
    lookingLayout->addWidget(new QLabel(tr("Looking for records in the photo…"), looking));
    m_lookingForRecords = centred(looking, m_listPages);
    m_lookingForRecords->setObjectName(QStringLiteral("lookingForRecords"));
    m_listPages->addWidget(m_lookingForRecords);
    // Stretch factor 1 gives all spare height to the list pages, not the header or footer.
    layout->addWidget(m_listPages, 1);

    auto *bottomLine = new QFrame(this);
    bottomLine->setFrameShape(QFrame::HLine);
    bottomLine->setFrameShadow(QFrame::Sunken);
    layout->addWidget(bottomLine);
    layout->addWidget(buildFooter());

    connect(m_matcher, &BatchMatcher::itemsChanged, this, &BatchReviewPane::syncRows);
    connect(m_matcher, &BatchMatcher::itemChanged, this, &BatchReviewPane::itemChanged);
    connect(m_matcher, &BatchMatcher::isRunningChanged, this, &BatchReviewPane::updateProgress);
    // applyFilter runs as well because whether a photo is being analysed decides between the empty
    // note and the looking page when no rows are shown.
    connect(m_matcher, &BatchMatcher::analyzingPhotoChanged, this, [this] {
        updateProgress();
        applyFilter();
    });
    connect(m_matcher, &BatchMatcher::locationChanged, this, &BatchReviewPane::updateFields);
    connect(m_matcher, &BatchMatcher::mediaConditionChanged, this, &BatchReviewPane::updateFields);
    connect(m_matcher, &BatchMatcher::sleeveConditionChanged, this, &BatchReviewPane::updateFields);
    // Both run only after the header and footer exist, since they write to those widgets; syncRows
    // also fills the counts and progress through applyFilter.
    updateFields();
    syncRows();
}

QWidget *BatchReviewPane::buildHeader()
{
    auto *header = new QWidget(this);
    auto *layout = new QVBoxLayout(header);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(12);

    auto *titleRow = new QHBoxLayout;
    auto *title = new QLabel(tr("Review Matches"), header);
    title->setObjectName(QStringLiteral("reviewTitle"));
    title->setFont(scaled(title->font(), 1.55, true));
    titleRow->addWidget(title);
    titleRow->addStretch(1);

    // The reading box, the matching box and the summary share the title row; updateProgress shows
    // exactly one of them.
    m_readingBox = new QWidget(header);
    auto *reading = new QHBoxLayout(m_readingBox);
    reading->setContentsMargins(0, 0, 0, 0);
    reading->addWidget(new BusyIndicator(14, m_readingBox));
    m_reading = new QLabel(m_readingBox);
    m_reading->setObjectName(QStringLiteral("readingPhoto"));
    makeSecondary(m_reading);
    reading->addWidget(m_reading);
    titleRow->addWidget(m_readingBox);

    m_matchingBox = new QWidget(header);
    auto *matching = new QHBoxLayout(m_matchingBox);
    matching->setContentsMargins(0, 0, 0, 0);
    m_progress = new QProgressBar(m_matchingBox);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setRange(0, kProgressSteps);
    m_progress->setTextVisible(false);
    m_progress->setFixedWidth(140);
    matching->addWidget(m_progress);
    m_matchingText = new QLabel(m_matchingBox);
    m_matchingText->setObjectName(QStringLiteral("matchingText"));
    makeSecondary(m_matchingText);
    matching->addWidget(m_matchingText);
    titleRow->addWidget(m_matchingBox);

    m_summary = new QLabel(header);
    m_summary->setObjectName(QStringLiteral("summary"));
    // Plain text so the summary built from item data is never read as rich text.
    m_summary->setTextFormat(Qt::PlainText);
    makeSecondary(m_summary);
    titleRow->addWidget(m_summary);
    layout->addLayout(titleRow);

    auto *filterRow = new QHBoxLayout;
    filterRow->setSpacing(0);
    auto *show = new SegmentGroup(tr("Show"), header);
    show->setObjectName(QStringLiteral("filterPicker"));
    filterRow->addWidget(show);
    m_filters = new QButtonGroup(header);
    m_filters->setExclusive(true);
    for (const Filter filter : BatchReview::allFilters) {
        auto *button = new SegmentButton(show);
        button->setObjectName(QStringLiteral("filter%1").arg(int(filter)));
        button->setCheckable(true);
        // The button ids are int(filter), so setFilter and updateCounts look a button up by its
        // filter value.
        button->setChecked(filter == m_filter);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        m_filters->addButton(button, int(filter));
        show->row()->addWidget(button);
    }
    connect(m_filters, &QButtonGroup::idClicked, this,
        [this](int id) { setFilter(Filter(id)); });
    filterRow->addStretch(1);
    layout->addLayout(filterRow);

    auto *applyRow = new QHBoxLayout;
    applyRow->setSpacing(10);
    auto *applyLabel = new QLabel(tr("Apply to all added:"), header);
    makeSecondary(applyLabel);
    applyRow->addWidget(applyLabel);
    m_location = new QLineEdit(header);
    m_location->setObjectName(QStringLiteral("location"));
    m_location->setPlaceholderText(tr("Shelf / box"));
    m_location->setAccessibleName(tr("Location"));
    m_location->setFixedWidth(150);
    // textEdited fires only for user edits, not for setText in updateFields, so echoing the
    // matcher's value back does not call setLocation again.
    connect(m_location, &QLineEdit::textEdited, m_matcher, &BatchMatcher::setLocation);
    applyRow->addWidget(m_location);
    applyRow->addSpacing(4);
    auto *mediaLabel = new QLabel(tr("Media"), header);
    applyRow->addWidget(mediaLabel);
    m_media = gradingPicker("media", header);
    mediaLabel->setBuddy(m_media);
    // activated fires only on a user choice, not on setCurrentIndex in updateFields, so syncing
    // the picker never writes back to the matcher.
    connect(m_media, &QComboBox::activated, this,
        [this](int index) { m_matcher->setMediaCondition(Grading(m_media->itemData(index).toInt())); });
    applyRow->addWidget(m_media);
    applyRow->addSpacing(4);
    auto *sleeveLabel = new QLabel(tr("Sleeve"), header);
    applyRow->addWidget(sleeveLabel);
    m_sleeve = gradingPicker("sleeve", header);
    sleeveLabel->setBuddy(m_sleeve);
    connect(m_sleeve, &QComboBox::activated, this, [this](int index) {
        m_matcher->setSleeveCondition(Grading(m_sleeve->itemData(index).toInt()));
    });
    applyRow->addWidget(m_sleeve);
    applyRow->addStretch(1);
    layout->addLayout(applyRow);

    m_addedBox = new QWidget(header);
    auto *added = new QHBoxLayout(m_addedBox);
    added->setContentsMargins(0, 0, 0, 0);
    added->setSpacing(6);
    const QColor green(0x1e, 0x8a, 0x3c);
    auto *addedIcon = new QLabel(m_addedBox);
    addedIcon->setPixmap(
        symbolIcon(QStringLiteral("checkmark.circle.fill"), green).pixmap(QSize(16, 16)));
    added->addWidget(addedIcon);
    m_addedMessage = new QLabel(m_addedBox);
    m_addedMessage->setObjectName(QStringLiteral("addedMessage"));
    m_addedMessage->setTextFormat(Qt::PlainText);
    QPalette palette = m_addedMessage->palette();
    palette.setColor(QPalette::WindowText, green);
    m_addedMessage->setPalette(palette);
    added->addWidget(m_addedMessage);
    added->addStretch(1);
    // Stays hidden until addIncluded shows it; resetAddedMessage hides it again.
    m_addedBox->hide();
    layout->addWidget(m_addedBox);
    return header;
}

QWidget *BatchReviewPane::buildFooter()
{
    auto *footer = new QWidget(this);
    auto *layout = new QHBoxLayout(footer);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(8);

    auto *close = new QPushButton(tr("Close"), footer);
    close->setObjectName(QStringLiteral("close"));
    // Without auto-default, Enter goes only to the add button, which is the default one.
    close->setAutoDefault(false);
    close->setToolTip(tr("Matching continues in the background. Reopen this window from File ▸ "
                         "Import List of Records."));
    connect(close, &QPushButton::clicked, this, &BatchReviewPane::closeRequested);
    layout->addWidget(close);

    auto *addMore = new QPushButton(tr("Add Photos or Lines…"), footer);
    addMore->setObjectName(QStringLiteral("addMore"));
    addMore->setAutoDefault(false);
    connect(addMore, &QPushButton::clicked, this, &BatchReviewPane::addMoreRequested);
    layout->addWidget(addMore);

    auto *clear = new QPushButton(tr("Clear"), footer);
    clear->setObjectName(QStringLiteral("clear"));
    clear->setAutoDefault(false);
    auto *menu = new QMenu(clear);
    // "&&" shows a literal ampersand instead of marking a shortcut letter.
    menu->addAction(tr("Clear Added && Skipped"), this, &BatchReviewPane::clearAddedAndSkipped)
        ->setObjectName(QStringLiteral("clearAddedSkipped"));
    menu->addAction(symbolIcon(QStringLiteral("trash")), tr("Clear Everything"), this,
            &BatchReviewPane::clearEverything)
        ->setObjectName(QStringLiteral("clearEverything"));
    clear->setMenu(menu);
    layout->addWidget(clear);
    layout->addStretch(1);

    // Its text and enabled state are set in updateCounts.
    m_add = new QPushButton(footer);
    m_add->setObjectName(QStringLiteral("add"));
    m_add->setDefault(true);
    connect(m_add, &QPushButton::clicked, this, &BatchReviewPane::addIncluded);
    layout->addWidget(m_add);
    return footer;
}

// The button is checked even when the filter is unchanged, so a call from code keeps the segments
// in sync; an equal filter returns before refiltering.
void BatchReviewPane::setFilter(BatchReview::Filter filter)
{
    if (QAbstractButton *button = m_filters->button(int(filter)))
        button->setChecked(true);
    if (m_filter == filter)
        return;
    m_filter = filter;
    applyFilter();
}

QList<QUuid> BatchReviewPane::filteredIDs() const
{
    // Computed afresh from the matcher's items on each call, never cached.
    return BatchReview::filteredIDs(m_matcher->items(), m_filter);
}

// Offsets are resolved against the filtered list as it is now; out-of-range offsets are dropped
// and repeats collapse in the set, so with five rows shown, offsets {2, 2, 9} remove only the item
// at 2.
void BatchReviewPane::removeRows(const QList<int> &offsets)
{
    const QList<QUuid> ids = filteredIDs();
    QSet<QUuid> removed;
    for (const int offset : offsets) {
        if (offset >= 0 && offset < ids.size())
            removed.insert(ids.at(offset));
    }
    m_matcher->remove(removed);
}

void BatchReviewPane::clearAddedAndSkipped()
{
    m_matcher->remove(BatchReview::addedAndSkipped(m_matcher->items()));
}

void BatchReviewPane::clearEverything()
{
    m_matcher->clear();
}

// With nothing added, the matcher's failure text, if any, follows the fixed sentence; otherwise
// the count reads "Added 3 records; 1 couldn't be saved." followed by the note about downloads,
// and the failed part is left out when failed is 0.
QString BatchReviewPane::addedMessage(const BatchMatcher::AddOutcome &outcome)
{
    if (outcome.added == 0) {
        const QString none = tr("No records were added.");
        return outcome.failure.isEmpty() ? none : none + u' ' + outcome.failure;
    }
    const QString added
        = outcome.added == 1 ? tr("Added 1 record") : tr("Added %1 records").arg(outcome.added);
    const QString saved
        = outcome.failed == 0 ? QString() : tr("; %1 couldn't be saved").arg(outcome.failed);
    return added + saved + u'.' + u' '
        + tr("Artwork and tracklists are downloading in the background.");
}

int BatchReviewPane::addIncluded()
{
    // The message is shown even when nothing was added; allAdded is emitted only when the matcher
    // has no work left.
    const BatchMatcher::AddOutcome outcome = m_matcher->addIncluded();
    m_addedMessage->setText(addedMessage(outcome));
    m_addedBox->show();
    if (!m_matcher->hasWork())
        emit allAdded();
    return outcome.added;
}

void BatchReviewPane::resetAddedMessage()
{
    m_addedMessage->clear();
    m_addedBox->hide();
}

bool BatchReviewPane::isShown(const QUuid &id) const
{
    // Asks the list, whose ids are those set by the last applyFilter.
    return m_list->contains(id);
}

BatchItemRow *BatchReviewPane::row(const QUuid &id)
{
    return m_list->scrollTo(id);
}

void BatchReviewPane::syncRows()
{
    // Rows in sight are redrawn from the changed items first, then the list is filtered again,
    // since items may have come, gone or moved between filters.
    m_list->refreshAll();
    applyFilter();
}

void BatchReviewPane::itemChanged(const QUuid &id)
{
    // An edit can move the item into or out of the current filter, so the list is filtered again
    // after the row is refreshed.
    m_list->refreshItem(id);
    applyFilter();
}

void BatchReviewPane::applyFilter()
{
    const QList<QUuid> ids = filteredIDs();
    m_list->setIDs(ids);
    // Any shown ids win; with none, the looking page is shown while a photo is analysed, else the
    // empty note.
    if (!ids.isEmpty())
        m_listPages->setCurrentWidget(m_list);
    else if (m_matcher->analyzingPhoto())
        m_listPages->setCurrentWidget(m_lookingForRecords);
    else
        m_listPages->setCurrentWidget(m_emptyState);
    updateCounts();
}

void BatchReviewPane::updateCounts()
{
    const QList<BatchItem> &items = m_matcher->items();
    for (const Filter filter : BatchReview::allFilters) {
        // Each filter button reads "title (count)" over all of the matcher's items, not only the
        // filtered ones.
        m_filters->button(int(filter))
            ->setText(tr("%1 (%2)").arg(BatchReview::title(filter)).arg(BatchReview::count(items, filter)));
    }
    const int included = BatchReview::includedCount(items);
    m_add->setText(included == 1 ? tr("Add 1 Record") : tr("Add %1 Records").arg(included));
    // Nothing included disables the add button.
    m_add->setEnabled(included > 0);
    updateProgress();
}

void BatchReviewPane::updateProgress()
{
    const std::optional<QString> &photo = m_matcher->analyzingPhoto();
    // A photo being read takes precedence over matching, and the summary shows only when neither
    // is happening.
    const bool running = !photo && m_matcher->isRunning();
    m_readingBox->setVisible(bool(photo));
    m_matchingBox->setVisible(running);
    m_summary->setVisible(!photo && !running);
    if (photo) {
        m_reading->setText(tr("Reading %1…").arg(*photo));
    } else if (running) {
        const qsizetype total = m_matcher->items().size();
        const int done = m_matcher->doneCount();
        // An empty list gives 0 instead of dividing by zero.
        m_progress->setValue(total == 0 ? 0 : int(done * kProgressSteps / total));
        m_matchingText->setText(tr("Matching %1 of %2…").arg(done).arg(total));
    } else {
        m_summary->setText(BatchReview::summary(m_matcher->items()));
    }
}

void BatchReviewPane::updateFields()
{
    // Comparing first avoids setText while the user types, which would move the cursor to the end
    // after each echo from the matcher.
    if (m_location->text() != m_matcher->location())
        m_location->setText(m_matcher->location());
    // findData gives -1 for a grading not in the picker, which leaves it with no selection.
    m_media->setCurrentIndex(m_media->findData(int(m_matcher->mediaCondition())));
    m_sleeve->setCurrentIndex(m_sleeve->findData(int(m_matcher->sleeveCondition())));
}

} // namespace vorla

/*
 * Counts the figures shown in the inspector when nothing is selected, and paints them.
 * CollectionTally walks the records once and keeps totals, a sorted list of artist hashes, genre
 * counts and at most kKeptNewest of the newest records; statistics() turns these into a
 * CollectionStatistics. CollectionStatsView holds one tally and the statistics last shown.
 * Inserted or changed records mark it stale, and a zero-interval timer recounts while it is
 * visible; removed records are taken off the tally in place when enough newest records remain.
 * StatTile paints one figure, and the genre rows and recent covers are reused rather than made
 * again.
 */
#include "views/inspector/collection_statistics_view.h"

#include "app/app_settings.h"
#include "core/pointer_set.h"
#include "models/model_context.h"
#include "models/record.h"
#include "views/components/currency_format.h"
#include "views/components/record_cover.h"
#include "views/inspector/detail_section.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

namespace vorla {

namespace {

// Caps on the genre rows and the recent covers shown; showRecent lays covers three to a row, so
// six covers fill two rows.
constexpr int kTopGenres = 6;
constexpr int kRecentCovers = 6;
constexpr int kTilePadding = 12;

// Folds only A to Z; any other unit, including non-ASCII capitals, passes unchanged, which is why
// artistHash lower-cases non-ASCII texts beforehand.
char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

bool isAscii(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// How many different values a sorted list holds.
qsizetype distinct(const std::vector<quint64> &sorted)
{
    // Each value counts at its first position and wherever it differs from the one before: {3, 3,
    // 5, 9, 9} gives 1 + 0 + 1 + 1 + 0 = 3, and an empty list gives 0.
    qsizetype count = 0;
    for (size_t i = 0; i < sorted.size(); ++i)
        count += i == 0 || sorted[i] != sorted[i - 1];
    return count;
}

} // namespace

// A one-off count for callers that need no later removals; the tally is dropped once the figures
// are read.
CollectionStatistics CollectionStatistics::of(const QList<Record *> &records)
{
    CollectionTally tally;
    tally.count(records);
    return tally.statistics();
}

// Hashes the text one UTF-16 unit at a time: each unit is folded by asciiLower, xored into the
// running value, and the value is multiplied by a fixed constant. Because a non-ASCII text is
// lower-cased as a whole first, "ÉMILE" and "émile" give one hash. An ASCII text is only read,
// never copied.
quint64 CollectionTally::artistHash(const Record &record)
{
    // Lower-casing every artist into a new string would cost more than everything else here:
    // ASCII texts are hashed lower-cased in place, only the others are copied.
    const QString &artist = record.artist();
    const QString text = isAscii(artist) ? artist : artist.toLower();
    quint64 hash = 1469598103934665603ULL;
    for (const QChar c : text)
        hash = (hash ^ asciiLower(c.unicode())) * 1099511628211ULL;
    return hash;
}

// Starts from an empty tally, so a second call counts again rather than adding on. For each record
// it stores the artist hash, adds to the totals and collects a pair of date key and record. The
// buffer of pairs never grows past 2 × kKeptNewest (2048) entries, whatever the size of the
// library.
void CollectionTally::count(const QList<Record *> &records)
{
    *this = CollectionTally();
    m_artistHashes.reserve(size_t(records.size()));
    // Only the newest are kept: the dates of the whole library took more memory than every
    // other figure together. The candidates are cut back to the newest whenever they double.
    std::vector<Added> added;
    added.reserve(2 * kKeptNewest);
    for (const Record *record : records) {
        m_artistHashes.push_back(artistHash(*record));
        add(*record, 1);
        added.push_back({ record->dateAddedSortKey(), record });
        // With 2048 candidates, nth_element moves the 1024 newest, in the order of newer, in front
        // of position 1024, in no particular order among themselves, and resize drops the rest. No
        // dropped record can be among the final newest, because 1024 newer ones are already held.
        if (added.size() == 2 * kKeptNewest) {
            std::nth_element(
                added.begin(), added.begin() + kKeptNewest, added.end(), &CollectionTally::newer);
            added.resize(kKeptNewest);
        }
    }
    // Sorting puts equal artists next to each other, which distinct and the merge in remove both
    // rely on.
    std::sort(m_artistHashes.begin(), m_artistHashes.end());
    m_artists = distinct(m_artistHashes);
    // Genres are counted by Record::genreCounts and copied into the hash that remove later lowers.
    for (const auto &[genre, count] : Record::genreCounts(records))
        m_genres.insert(genre, count);
    // Up to 2047 candidates may be left after the loop. kept marks the end of the newest min(1024,
    // size). For 300 records, kept is added.end() and nth_element is skipped; for 1500 records,
    // nth_element picks the 1024 newest first. Only that prefix is sorted newest first and copied,
    // with the ids, into m_newest.
    const auto kept = added.begin() + std::min<qsizetype>(kKeptNewest, added.size());
    if (kept != added.end())
        std::nth_element(added.begin(), kept, added.end(), &CollectionTally::newer);
    std::sort(added.begin(), kept, &CollectionTally::newer);
    m_newest.reserve(size_t(kept - added.begin()));
    for (auto it = added.begin(); it != kept; ++it)
        m_newest.push_back({ it->record->id(), it->record });
}

// Takes the removed records off without visiting the rest of the library. Newest entries are
// dropped by pointer, the totals are lowered through add with sign -1, one artist hash is taken
// out for each removed record, and genre counts are lowered. The records must still be alive,
// because artistHash, add and genreCounts read them.
bool CollectionTally::remove(const QList<Record *> &removed)
{
    // Compared by pointer, which is why Newest keeps the record pointer.
    const PointerSet gone(removed);
    std::erase_if(m_newest, [&gone](const Newest &newest) { return gone.contains(newest.record); });
    std::vector<quint64> goneArtists;
    goneArtists.reserve(size_t(removed.size()));
    for (const Record *record : removed) {
        goneArtists.push_back(artistHash(*record));
        add(*record, -1);
    }
    // One pass takes one entry off for each removed record.
    std::sort(goneArtists.begin(), goneArtists.end());
    // Both lists are sorted, so one cursor moves through goneArtists alongside m_artistHashes, and
    // each match uses up one gone hash. With hashes {a, a, b} and gone {a}, only the first a is
    // erased, so that artist still counts once.
    auto next = goneArtists.cbegin();
    std::erase_if(m_artistHashes, [&](quint64 hash) {
        while (next != goneArtists.cend() && *next < hash)
            ++next;
        if (next == goneArtists.cend() || *next != hash)
            return false;
        ++next;
        return true;
    });
    m_artists = distinct(m_artistHashes);
    for (const auto &[genre, count] : Record::genreCounts(removed)) {
        const auto found = m_genres.find(genre);
        // The count is lowered in place, and the entry is erased once it reaches zero or less, so
        // an emptied genre leaves the top list.
        if (found != m_genres.end() && (*found -= count) <= 0)
            m_genres.erase(found);
    }
    // m_newest stays newest first after the erase. If it still holds as many as would be shown,
    // min(6, records left), its front is correct, because every record not kept is older than its
    // last entry. For example, if 4 kept entries remain with 5000 records left, then 4 < 6 and the
    // caller counts again. If 3 records are left in all and all 3 are kept, the result is true.
    return qsizetype(m_newest.size()) >= std::min<qsizetype>(kRecentCovers, m_records);
}

// Shared by count (sign 1) and remove (sign -1), so adding and taking off stay symmetric. Only
// records with a purchase price change m_priced and m_spent.
void CollectionTally::add(const Record &record, int sign)
{
    m_records += sign;
    if (record.isFavorite())
        m_favorites += sign;
    if (const std::optional<double> price = record.purchasePrice()) {
        m_priced += sign;
        m_spent += sign * *price;
    }
}

// A strict weak order for nth_element and sort: the later date key comes first, then the smaller
// id. Two records added in the same millisecond therefore keep a fixed order, and the set kept
// does not depend on the order of the list.
bool CollectionTally::newer(const Added &a, const Added &b)
{
    if (a.msecs != b.msecs)
        return a.msecs > b.msecs;
    return a.record->id() < b.record->id();
}

CollectionStatistics CollectionTally::statistics() const
{
    CollectionStatistics statistics;
    statistics.records = m_records;
    statistics.artists = m_artists;
    statistics.favorites = m_favorites;
    // Taking prices off again can leave a rounding error where nothing is left.
    statistics.spent = m_priced > 0 ? m_spent : 0;
    // The genres are copied out of the hash, and only the first kTopGenres are sorted: higher
    // count first, ties by name ascending, so the hash's order never shows. For example, {Jazz 4,
    // Rock 4, Pop 7} gives Pop, Jazz, Rock.
    QList<std::pair<QString, int>> genres;
    genres.reserve(m_genres.size());
    for (auto it = m_genres.cbegin(); it != m_genres.cend(); ++it)
        genres.append({ it.key(), it.value() });
    const auto top = genres.begin() + qMin<qsizetype>(kTopGenres, genres.size());
    std::partial_sort(genres.begin(), top, genres.end(), [](const auto &a, const auto &b) {
        if (a.second != b.second)
            return a.second > b.second;
        return a.first < b.first;
    });
    // Drops everything past the sorted prefix; with six genres or fewer, nothing is dropped.
    genres.resize(top - genres.begin());
    statistics.topGenres = std::move(genres);
    // Takes at most kRecentCovers ids from the front of m_newest, which is newest first.
    for (size_t i = 0; i < std::min(m_newest.size(), size_t(kRecentCovers)); ++i)
        statistics.recent.append(m_newest[i].id);
    return statistics;
}

// The fixed vertical policy holds the tile at its sizeHint height while it takes the spare width.
// The label serves as the accessible name, and setValue makes the value its description.
StatTile::StatTile(const QString &label, QWidget *parent)
    : QWidget(parent)
    , m_label(label)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(label);
}

// An unchanged value returns early and queues no repaint, which matters because showStatistics
// sets every tile on each call.
void StatTile::setValue(const QString &value)
{
    if (m_value == value)
        return;
    m_value = value;
    setAccessibleDescription(value);
    update();
}

QFont StatTile::valueFont() const
{
    QFont value = font();
    value.setPointSizeF(value.pointSizeF() * 1.35);
    value.setBold(true);
    return value;
}

QFont StatTile::labelFont() const
{
    QFont caption = font();
    caption.setPointSizeF(caption.pointSizeF() * 0.8);
    return caption;
}

// The width fits the wider of value and caption, plus padding on both sides. The height stacks
// value, a 2-pixel gap and caption inside the padding. A value 50 pixels wide beside a caption of
// 40 gives a width of 50 + 24 = 74.
QSize StatTile::sizeHint() const
{
    const QFontMetrics value(valueFont());
    const QFontMetrics caption(labelFont());
    return { qMax(value.horizontalAdvance(m_value), caption.horizontalAdvance(m_label))
            + 2 * kTilePadding,
        value.height() + 2 + caption.height() + 2 * kTilePadding };
}

// Lets the tile narrow to 60 pixels, where paintEvent shrinks and elides the value, while the
// height stays that of sizeHint.
QSize StatTile::minimumSizeHint() const
{
    return { 60, sizeHint().height() };
}

void StatTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.05);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(box, fill);

    // A value wider than available has its point size scaled by available / advance, but not below
    // 0.6 of its size; what still does not fit is elided. With available 100 and advance 125, the
    // size becomes 80 %. With advance 250, it becomes 60 % and the rest is cut with an ellipsis.
    // The advance > 0 test keeps the division off zero.
    const int available = width() - 2 * kTilePadding;
    QFont value = valueFont();
    const QFontMetrics full(value);
    const QFontMetrics caption(labelFont());
    const int advance = full.horizontalAdvance(m_value);
    if (advance > available && advance > 0)
        value.setPointSizeF(value.pointSizeF() * qMax(0.6, qreal(available) / advance));
    const QFontMetrics shrunk(value);
    painter.setFont(value);
    painter.setPen(palette().color(QPalette::WindowText));
    // The rect keeps the height of the unshrunk font, so the caption stays in one place whatever
    // the size of the value.
    const QRect valueRect(kTilePadding, kTilePadding, available, full.height());
    painter.drawText(valueRect, Qt::AlignLeft | Qt::AlignVCenter,
        shrunk.elidedText(m_value, Qt::ElideRight, available));
    QColor secondary = palette().color(QPalette::WindowText);
    secondary.setAlphaF(0.6);
    painter.setPen(secondary);
    painter.setFont(labelFont());
    painter.drawText(QRect(kTilePadding, valueRect.bottom() + 3, available, caption.height()),
        Qt::AlignLeft | Qt::AlignVCenter, caption.elidedText(m_label, Qt::ElideRight, available));
}

// Builds a scroll area that holds the heading, a two-by-two grid of tiles, the genre section and
// the recent section, whose grid has three equally stretched columns. Inserted and changed records
// schedule a recount. Records about to be removed are taken off while they can still be read. A
// currency change redraws only the spent tile. The closing reload fills everything at once.
CollectionStatsView::CollectionStatsView(
    ModelContext *context, AppSettings &settings, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("collectionStatsView"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setAccessibleName(tr("Collection statistics"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(20);

    auto *heading = new QLabel(tr("Your Collection"), content);
    heading->setObjectName(QStringLiteral("statsHeading"));
    QFont headingFont = heading->font();
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.35);
    headingFont.setBold(true);
    heading->setFont(headingFont);
    layout->addWidget(heading);

    auto *tiles = new QGridLayout;
    tiles->setHorizontalSpacing(8);
    tiles->setVerticalSpacing(10);
    auto addTile = [&](const QString &name, const QString &label, int row, int column) {
        auto *tile = new StatTile(label, content);
        tile->setObjectName(name);
        tiles->addWidget(tile, row, column);
        return tile;
    };
    m_recordsTile = addTile(QStringLiteral("recordsTile"), tr("Records"), 0, 0);
    m_artistsTile = addTile(QStringLiteral("artistsTile"), tr("Artists"), 0, 1);
    m_favoritesTile = addTile(QStringLiteral("favoritesTile"), tr("Favorites"), 1, 0);
    m_spentTile = addTile(QStringLiteral("spentTile"), tr("Spent"), 1, 1);
    layout->addLayout(tiles);

    m_genres = new DetailSection(tr("Top Genres"), content);
    m_genres->setObjectName(QStringLiteral("topGenresSection"));
    layout->addWidget(m_genres);
    m_recent = new DetailSection(tr("Recently Added"), content);
    m_recent->setObjectName(QStringLiteral("recentSection"));
    auto *gridHolder = new QWidget(m_recent);
    m_recentGrid = new QGridLayout(gridHolder);
    m_recentGrid->setContentsMargins(0, 0, 0, 0);
    m_recentGrid->setSpacing(8);
    for (int column = 0; column < 3; ++column)
        m_recentGrid->setColumnStretch(column, 1);
    m_recent->contentLayout()->addWidget(gridHolder);
    layout->addWidget(m_recent);
    layout->addStretch(1);
    scroll->setWidget(content);

    // A zero-interval single-shot timer fires on a later turn of the event loop, so several
    // signals in a row restart one pending timeout and cost one count.
    m_reloadTimer.setSingleShot(true);
    m_reloadTimer.setInterval(0);
    connect(&m_reloadTimer, &QTimer::timeout, this, &CollectionStatsView::reload);
    connect(context, &ModelContext::recordsInserted, this, &CollectionStatsView::scheduleReload);
    connect(context, &ModelContext::recordsAboutToBeRemoved, this,
        &CollectionStatsView::recordsRemoved);
    connect(context, &ModelContext::recordsChanged, this, &CollectionStatsView::scheduleReload);
    connect(&settings, &AppSettings::currencyCodeChanged, this, &CollectionStatsView::showSpent);
    reload();
}

// Catches up on changes made while the view was hidden, before it is shown.
void CollectionStatsView::showEvent(QShowEvent *event)
{
    if (m_stale)
        reload();
    QWidget::showEvent(event);
}

void CollectionStatsView::scheduleReload()
{
    m_stale = true;
    // A hidden view catches up when it is shown; edits in a row cost one count.
    if (isVisible())
        m_reloadTimer.start();
}

// Runs before removal, so the records can still be read. When the figures are already stale, a
// recount is pending anyway, and a null context gives nothing to count from, so both cases only
// schedule. When remove reports too few newest records left, the tally is counted again. Otherwise
// only the changed parts are redrawn.
void CollectionStatsView::recordsRemoved(const QList<Record *> &removed)
{
    // Figures that are stale or about to be counted again are counted from what is left.
    if (m_stale || !m_context) {
        scheduleReload();
        return;
    }
    if (!m_tally.remove(removed)) {
        scheduleReload();
        return;
    }
    showStatistics(false);
}

// Formats in whole units with the current currency code; a currency change needs no recount.
void CollectionStatsView::showSpent()
{
    m_spentTile->setValue(CurrencyFormat::format(
        m_statistics.spent, m_settings.currencyCode(), CurrencyFormat::Precision::wholeUnits));
}

// Stopping the timer and clearing m_stale first keeps a pending timeout from counting again. With
// a null context, the view keeps the figures it last showed.
void CollectionStatsView::reload()
{
    m_reloadTimer.stop();
    m_stale = false;
    if (!m_context)
        return;
    m_tally.count(m_context->records());
    showStatistics(true);
}

void CollectionStatsView::showStatistics(bool rebuildAll)
{
    // std::exchange keeps the previous statistics in shown for comparison, so the genre rows and
    // covers are rebuilt only when their lists differ; rebuildAll forces both, as after a full
    // count.
    const CollectionStatistics shown = std::exchange(m_statistics, m_tally.statistics());
    m_recordsTile->setValue(QString::number(m_statistics.records));
    m_artistsTile->setValue(QString::number(m_statistics.artists));
    m_favoritesTile->setValue(QString::number(m_statistics.favorites));
    showSpent();

    if (rebuildAll || shown.topGenres != m_statistics.topGenres)
        showGenres();
    if (rebuildAll || shown.recent != m_statistics.recent)
        showRecent();
}

void CollectionStatsView::showGenres()
{
    // Rows are kept and given new texts: a deletion changes counts, seldom the number of rows.
    QVBoxLayout *genreRows = m_genres->contentLayout();
    const qsizetype wanted = m_statistics.topGenres.size();
    // Surplus rows at the end are taken out and their widgets deleted. New rows are appended with
    // a stretching name label and a count label whose digits share one width; both labels are
    // found again later by object name.
    while (genreRows->count() > wanted) {
        QLayoutItem *item = genreRows->takeAt(genreRows->count() - 1);
        delete item->widget();
        delete item;
    }
    const QFont callout = calloutFont(font());
    for (qsizetype i = genreRows->count(); i < wanted; ++i) {
        auto *row = new QWidget(m_genres);
        row->setObjectName(QStringLiteral("genreRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto *name = new QLabel(row);
        name->setObjectName(QStringLiteral("genreName"));
        name->setTextFormat(Qt::PlainText);
        name->setFont(callout);
        auto *number = new QLabel(row);
        number->setObjectName(QStringLiteral("genreCount"));
        number->setFont(monospacedDigits(callout));
        makeSecondary(number);
        line->addWidget(name, 1);
        line->addWidget(number);
        genreRows->addWidget(row);
    }
    // A label given its own text again changes nothing.
    for (qsizetype i = 0; i < wanted; ++i) {
        // Rows are matched to genres by position, and the count is written in the default locale.
        const QWidget *row = genreRows->itemAt(int(i))->widget();
        const auto &[genre, count] = m_statistics.topGenres[i];
        row->findChild<QLabel *>(QStringLiteral("genreName"), Qt::FindDirectChildrenOnly)
            ->setText(genre);
        row->findChild<QLabel *>(QStringLiteral("genreCount"), Qt::FindDirectChildrenOnly)
            ->setText(QLocale().toString(count));
    }
    // An empty genre list hides the whole section, heading included.
    m_genres->setVisible(wanted > 0);
}

void CollectionStatsView::showRecent()
{
    // Covers are kept and pointed at other records.
    const qsizetype wanted = m_statistics.recent.size();
    // Reads the covers in layout order, deletes any beyond wanted and appends new ones. Cover i
    // goes to row i / 3, column i % 3, so the fifth cover (i = 4) lands at row 1, column 1. Each
    // cover is pointed at its record and given an "artist — title" tool tip.
    QList<RecordCover *> covers;
    for (int i = 0; i < m_recentGrid->count(); ++i)
        covers.append(qobject_cast<RecordCover *>(m_recentGrid->itemAt(i)->widget()));
    while (covers.size() > wanted) {
        RecordCover *surplus = covers.takeLast();
        m_recentGrid->removeWidget(surplus);
        delete surplus;
    }
    for (qsizetype i = 0; i < wanted; ++i) {
        const Record *record = m_context->record(m_statistics.recent[i]);
        if (i == covers.size()) {
            auto *cover = new RecordCover(m_recent);
            cover->setObjectName(QStringLiteral("recentCover"));
            cover->setCornerRadius(5);
            m_recentGrid->addWidget(cover, int(i / 3), int(i % 3));
            covers.append(cover);
        }
        covers[i]->setRecord(record, false);
        covers[i]->setToolTip(record->artist() + QStringLiteral(" — ") + record->title());
    }
    m_recent->setVisible(wanted > 0);
}

} // namespace vorla

/*
 * Presents the visible records as a table model for the collection's grid and table views, one row
 * per record and a fixed set of columns. Rows are stored as record ids and looked up through the
 * context on every read. The record pointers are kept only so an unchanged list can be recognised
 * cheaply. The context's change and removal signals drive refreshRecords and dropRemoved, so an
 * edit repaints single rows and removed records vanish through one reset. A lazily built id-to-row
 * hash serves rowOf and is cleared whenever the row order changes, while header clicks become sort
 * requests for another object to carry out.
 */
#include "views/collection/collection_model.h"

#include "core/pointer_set.h"
#include "models/grading.h"
#include "models/model_context.h"
#include "models/record.h"

#include <QDateTime>
#include <QFontDatabase>
#include <QLocale>

#include <unicode/udat.h>
#include <unicode/udatpg.h>

#include <algorithm>
#include <memory>

namespace vorla {

namespace {

// Deleter for the cached ICU formatter, so resetting or destroying the unique_ptr closes the
// formatter with udat_close.
struct DateFormatCloser {
    void operator()(UDateFormat *format) const { udat_close(format); }
};

// One formatter per locale, made on first use: building ICU formatters is slow.
UDateFormat *abbreviatedDateFormat()
{
    // Both statics outlive every call; the locale name is compared on each call, so a change of
    // the default QLocale builds a new formatter instead of reusing the one for the old locale.
    static QString localeName;
    static std::unique_ptr<UDateFormat, DateFormatCloser> format;
    const QString current = QLocale().name();
    if (format && localeName == current)
        return format.get();
    // The name is stored before building, but when a build fails the formatter stays empty, and
    // the early return needs a formatter, so the next call tries again.
    localeName = current;
    format.reset();
    const QByteArray locale = current.toUtf8();
    UErrorCode status = U_ZERO_ERROR;
    UDateTimePatternGenerator *generator = udatpg_open(locale.constData(), &status);
    if (U_FAILURE(status))
        return nullptr;
    UChar pattern[64];
    // The skeleton asks for year, abbreviated month and day; the generator orders and punctuates
    // them the way the locale does.
    const UChar skeleton[] = u"yMMMd";
    // -1 marks the skeleton as NUL-terminated; the returned length, not a terminator, tells
    // udat_open how much of the 64-unit buffer is the pattern.
    const int32_t length = udatpg_getBestPattern(generator, skeleton, -1, pattern, 64, &status);
    // The generator is only needed for the pattern, so it is closed before the status is checked.
    udatpg_close(generator);
    if (U_FAILURE(status))
        return nullptr;
    // UDAT_PATTERN for both styles makes ICU use the generated pattern; the null zone id with
    // length -1 selects ICU's default time zone.
    format.reset(udat_open(UDAT_PATTERN, UDAT_PATTERN, locale.constData(), nullptr, -1, pattern,
                           length, &status));
    // On failure the formatter is dropped, so callers get nullptr and use their fallback.
    if (U_FAILURE(status))
        format.reset();
    return format.get();
}

// Header text per column; cover and any other value fall to the default and get an empty title.
QString columnTitle(int column)
{
    switch (column) {
    case CollectionModel::artist:
        return CollectionModel::tr("Artist");
    case CollectionModel::title:
        return CollectionModel::tr("Title");
    case CollectionModel::year:
        return CollectionModel::tr("Year");
    case CollectionModel::label:
        return CollectionModel::tr("Label");
    case CollectionModel::catalogNumber:
        return CollectionModel::tr("Cat #");
    case CollectionModel::format:
        return CollectionModel::tr("Format");
    case CollectionModel::condition:
        return CollectionModel::tr("Condition");
    case CollectionModel::rating:
        return CollectionModel::tr("Rating");
    case CollectionModel::added:
        return CollectionModel::tr("Added");
    default:
        return {};
    }
}

// A raw value that gradingFromRawValue does not recognise is shown as not graded instead of being
// left out.
Grading storedGrade(const QString &raw)
{
    return gradingFromRawValue(raw).value_or(Grading::notGraded);
}

} // namespace

// Uses the cached ICU formatter; when there is none or formatting fails, it falls back to Qt's
// short format of the local date.
QString abbreviatedDate(const QDateTime &moment)
{
    UDateFormat *format = abbreviatedDateFormat();
    if (!format)
        return QLocale().toString(moment.toLocalTime().date(), QLocale::ShortFormat);
    UChar buffer[128];
    UErrorCode status = U_ZERO_ERROR;
    // ICU's UDate is milliseconds since the epoch, so the Qt value converts directly; 128 UTF-16
    // units is the buffer's capacity.
    const int32_t length =
        udat_format(format, UDate(moment.toMSecsSinceEpoch()), buffer, 128, nullptr, &status);
    if (U_FAILURE(status))
        return QLocale().toString(moment.toLocalTime().date(), QLocale::ShortFormat);
    // length counts the UTF-16 units written; the cast relies on UChar and char16_t sharing one
    // representation.
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer), length);
}

QString conditionText(const Record &record)
{
    // The separator pattern goes through tr so a translation can change it; the media grade comes
    // first, then the sleeve grade.
    return CollectionModel::tr("%1 / %2")
        .arg(shortLabel(storedGrade(record.mediaConditionRaw())),
             shortLabel(storedGrade(record.sleeveConditionRaw())));
}

CollectionModel::CollectionModel(ModelContext *context, QObject *parent)
    : QAbstractTableModel(parent)
    , m_context(context)
{
    // Edits announce their own rows: one changed record must not make the views walk
    // every row of the collection.
    connect(context, &ModelContext::recordsChanged, this, &CollectionModel::refreshRecords);
    // Removal is announced before the records are freed, so dropRemoved can still compare them
    // against the pointers in m_records.
    connect(context, &ModelContext::recordsAboutToBeRemoved, this, &CollectionModel::dropRemoved);
}

void CollectionModel::setRecords(const QList<Record *> &records)
{
    // Same pointers in the same order: nothing changes.
    if (records == m_records)
        return;
    QList<QUuid> ids;
    ids.reserve(records.size());
    for (const Record *record : records)
        ids.append(record->id());
    // A different pointer list with identical ids only swaps the pointers without a reset, so
    // views keep their state and m_rows stays valid.
    if (ids == m_ids) {
        m_records = records;
        return;
    }
    // Any other change resets; m_rows is cleared inside the reset so rowOf rebuilds it from the
    // new ids on its next call.
    beginResetModel();
    m_ids = std::move(ids);
    m_records = records;
    m_rows.clear();
    endResetModel();
}

void CollectionModel::dropRemoved(const QList<Record *> &removed)
{
    const PointerSet gone(removed);
    // Finding the first removed row first lets a removal of records not shown here return without
    // a reset.
    const auto first = std::find_if(m_records.cbegin(), m_records.cend(),
        [&gone](const Record *record) { return gone.contains(record); });
    if (first == m_records.cend())
        return;
    // Scattered rows: one reset is cheaper for the views than a removal per run of rows.
    beginResetModel();
    // In-place compaction: kept is the next slot to fill, starting at the first removed row. With
    // rows A B C D and B, C removed, first is 1, D moves to slot 1 and kept ends at 2.
    qsizetype kept = first - m_records.cbegin();
    for (qsizetype row = kept + 1; row < m_records.size(); ++row) {
        if (gone.contains(m_records[row]))
            continue;
        m_records[kept] = m_records[row];
        // m_ids moves in step with m_records, keeping the two lists row for row.
        m_ids[kept] = m_ids[row];
        ++kept;
    }
    m_records.resize(kept);
    m_ids.resize(kept);
    // Row numbers have shifted, so the id-to-row hash is dropped and rebuilt on demand.
    m_rows.clear();
    endResetModel();
}

void CollectionModel::refreshRecords(const QList<QUuid> &ids)
{
    for (const QUuid &id : ids) {
        // Ids not among the current rows, for instance filtered out, get -1 and are skipped.
        const int row = rowOf(id);
        // One dataChanged per row spanning every column, so both the grid and the table repaint
        // it.
        if (row >= 0)
            emit dataChanged(index(row, 0), index(row, kColumns - 1));
    }
}

QUuid CollectionModel::idAt(int row) const
{
    // Out-of-range rows give a null QUuid.
    return row >= 0 && row < m_ids.size() ? m_ids[row] : QUuid();
}

Record *CollectionModel::recordAt(int row) const
{
    // The record is looked up by id each time rather than taken from m_records, so the result is
    // what the context holds now, or null when the context has no such record.
    return row >= 0 && row < m_ids.size() ? m_context->record(m_ids[row]) : nullptr;
}

int CollectionModel::rowOf(const QUuid &id) const
{
    // The hash is built only when it is empty and there are rows; every change of row order clears
    // it. With no rows the lookup simply returns -1.
    if (m_rows.isEmpty() && !m_ids.isEmpty()) {
        m_rows.reserve(m_ids.size());
        for (int row = 0; row < m_ids.size(); ++row)
            m_rows.insert(m_ids[row], row);
    }
    return m_rows.value(id, -1);
}

// cover, catalogNumber, format and condition have no sort key, so clicking their headers requests
// nothing.
std::optional<SortKey> CollectionModel::sortKeyForColumn(int column)
{
    switch (column) {
    case artist:
        return SortKey::artist;
    case title:
        return SortKey::title;
    case year:
        return SortKey::year;
    case label:
        return SortKey::label;
    case rating:
        return SortKey::rating;
    case added:
        return SortKey::dateAdded;
    default:
        return std::nullopt;
    }
}

// Inverse of sortKeyForColumn; the return after the switch covers a key value outside the enum
// with the artist column.
int CollectionModel::columnForSortKey(SortKey key)
{
    switch (key) {
    case SortKey::artist:
        return artist;
    case SortKey::title:
        return title;
    case SortKey::year:
        return year;
    case SortKey::label:
        return label;
    case SortKey::rating:
        return rating;
    case SortKey::dateAdded:
        return added;
    }
    return artist;
}

int CollectionModel::rowCount(const QModelIndex &parent) const
{
    // Flat table: only the invisible root has children.
    return parent.isValid() ? 0 : int(m_ids.size());
}

int CollectionModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QVariant CollectionModel::data(const QModelIndex &index, int role) const
{
    // checkIndex rejects indexes of other models, out-of-range indexes and indexes with a parent,
    // so the m_ids access below is in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // The id is answered without the context, so it works even when the record lookup fails.
    if (role == IdRole)
        return m_ids[index.row()];
    const Record *record = recordAt(index.row());
    // A row whose record the context no longer has answers nothing for every other role.
    if (!record)
        return {};

    switch (role) {
    case TitleRole:
        return record->title().isEmpty() ? tr("Untitled") : record->title();
    case ArtistRole:
        return record->artist().isEmpty() ? tr("Unknown Artist") : record->artist();
    case YearTextRole:
        // A missing year gives an empty string, not "0".
        return record->year() ? QString::number(*record->year()) : QString();
    case GradeTextRole: {
        // Unlike the condition column, an unrecognised raw value gives an empty string here, the
        // same as notGraded.
        const std::optional<Grading> grade = gradingFromRawValue(record->mediaConditionRaw());
        return grade && *grade != Grading::notGraded ? shortLabel(*grade) : QString();
    }
    case RatingRole:
        return record->rating();
    case FavoriteRole:
        return record->isFavorite();
    case SeedRole:
        // Plain concatenation without a separator; the same artist and title always give the same
        // seed.
        return record->artist() + record->title();
    case Qt::FontRole:
        if (index.column() == condition) {
            // A size smaller, so the widest pair ("VG+ / VG+") fits the fixed column.
            static const QFont font = [] {
                // Built once, on the first font request for the condition column; 0.85 scales the
                // system fixed-width font down by 15 percent.
                QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
                fixed.setPointSizeF(fixed.pointSizeF() * 0.85);
                return fixed;
            }();
            return font;
        }
        return {};
    case Qt::AccessibleTextRole:
        // The rating is spoken as a number, e.g. 3 gives "3 of 5 stars".
        if (index.column() == rating)
            return tr("%1 of 5 stars").arg(record->rating());
        if (index.column() == cover) {
            // The heart badge is painted: a screen reader hears it with the record's name.
            const QString name = data(index, TitleRole).toString() + QStringLiteral(", ")
                + data(index, ArtistRole).toString();
            return record->isFavorite() ? tr("%1, Favorite").arg(name) : name;
        }
        // Title column: the favourite mark is appended to the display text, which is the raw title
        // and may be empty, unlike TitleRole.
        if (index.column() == title && record->isFavorite())
            return tr("%1, Favorite").arg(data(index, Qt::DisplayRole).toString());
        return {};
    case Qt::ToolTipRole:
        // The whole text of what a narrow column or tile may elide; the cover column is the
        // grid's tile, which shows title and artist.
        switch (index.column()) {
        case cover:
            // The tile tooltip uses the substituted lines, so an empty title reads "Untitled".
            return data(index, TitleRole).toString() + u'\n' + data(index, ArtistRole).toString();
        case artist:
        case title:
        case label:
        case catalogNumber:
        case format:
            // These five columns fall through to the display switch below, so their tooltip is the
            // full text the cell shows.
            break;
        default:
            return {};
        }
        break;
    case Qt::DisplayRole:
        break;
    default:
        return {};
    }

    // Shared by DisplayRole and the text columns' tooltips; cover and rating return nothing here.
    switch (index.column()) {
    case artist:
        return record->artist();
    case title:
        return record->title();
    case year:
        return record->year() ? QString::number(*record->year()) : QString();
    case label:
        return record->label();
    case catalogNumber:
        return record->catalogNumber();
    case format:
        return record->format();
    case condition:
        return conditionText(*record);
    case added:
        return abbreviatedDate(record->dateAdded());
    default:
        return {};
    }
}

QVariant CollectionModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and sections outside the columns keep the base class's behaviour.
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumns)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return columnTitle(section);
    // Valid horizontal sections answer only the display role.
    return {};
}

Qt::ItemFlags CollectionModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // No ItemIsEditable: cells are never edited in place, and changed records reach the rows
    // through refreshRecords.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void CollectionModel::sort(int column, Qt::SortOrder order)
{
    // Columns without a sort key ignore the click; the Qt sort order is reduced to a bool for the
    // signal.
    if (const std::optional<SortKey> key = sortKeyForColumn(column))
        emit sortRequested(*key, order == Qt::AscendingOrder);
}

} // namespace vorla

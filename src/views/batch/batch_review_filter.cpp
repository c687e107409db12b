/*
 * Sorts batch items into the review list's filters and derives the tab counts and the tally from
 * them. Each filter's membership is decided in belongs, and filteredIDs, count and summary all
 * build on it, so summary walks the list once per filter it reports. includedCount and
 * addedAndSkipped read the include switch and done state directly.
 */
#include "views/batch/batch_review_filter.h"

#include <QCoreApplication>

namespace vorla {

namespace BatchReview {

using Kind = BatchItem::Status::Kind;

QString title(Filter filter)
{
    switch (filter) {
    case Filter::all:
        return QCoreApplication::translate("BatchReview", "All");
    case Filter::added:
        return QCoreApplication::translate("BatchReview", "Added");
    case Filter::review:
        return QCoreApplication::translate("BatchReview", "Needs Review");
    case Filter::notFound:
        return QCoreApplication::translate("BatchReview", "Not Found");
    case Filter::matched:
        return QCoreApplication::translate("BatchReview", "Matched");
    }
    // Reached only when filter holds a value outside the enum, yielding an empty title.
    return {};
}

bool belongs(const BatchItem &item, Filter filter)
{
    const Kind kind = item.status.kind;
    switch (filter) {
    case Filter::all:
        return true;
    case Filter::added:
        return item.isAdded();
    case Filter::review:
        // Failed items join needsReview here, so both the "Needs Review" filter and the "to
        // review" tally count them.
        return kind == Kind::needsReview || kind == Kind::failed;
    case Filter::notFound:
        return kind == Kind::notFound;
    case Filter::matched:
        // Items already added count under Added, so an added match is never counted twice between
        // Added and Matched.
        return kind == Kind::matched && !item.isAdded();
    }
    return false;
}

QList<QUuid> filteredIDs(const QList<BatchItem> &items, Filter filter)
{
    QList<QUuid> ids;
    ids.reserve(items.size());
    for (const BatchItem &item : items) {
        if (belongs(item, filter))
            ids.append(item.id);
    }
    return ids;
}

int count(const QList<BatchItem> &items, Filter filter)
{
    int n = 0;
    for (const BatchItem &item : items)
        n += belongs(item, filter) ? 1 : 0;
    return n;
}

QString summary(const QList<BatchItem> &items)
{
    const int matched = count(items, Filter::matched);
    const int review = count(items, Filter::review);
    const int notFound = count(items, Filter::notFound);
    const int added = count(items, Filter::added);
    QStringList parts {
        QCoreApplication::translate("BatchReview", "%1 matched").arg(matched),
        QCoreApplication::translate("BatchReview", "%1 to review").arg(review),
        QCoreApplication::translate("BatchReview", "%1 not found").arg(notFound),
    };
    // For example, 3 matched, 1 to review, 0 not found and 2 added gives "3 matched · 1 to review
    // · 0 not found · 2 added automatically". With 0 added, the last part is dropped.
    if (added > 0)
        parts.append(QCoreApplication::translate("BatchReview", "%1 added automatically").arg(added));
    return parts.join(QStringLiteral(" \u00b7 "));
}

int includedCount(const QList<BatchItem> &items)
{
    int n = 0;
    for (const BatchItem &item : items)
        n += item.include && item.isDone() && !item.isAdded() ? 1 : 0;
    return n;
}

QSet<QUuid> addedAndSkipped(const QList<BatchItem> &items)
{
    QSet<QUuid> ids;
    for (const BatchItem &item : items) {
        // Items still in progress are left out even when switched off.
        if (!item.include && item.isDone())
            ids.insert(item.id);
    }
    return ids;
}

} // namespace BatchReview

} // namespace vorla

/*
 * Supplies the collection views with record thumbnails from the shared ImageCache, decoded at a
 * side rounded by thumbnailSide. When the cache reports an image still decoding, recordThumbnail
 * returns what the cache gave and registers the item with a ThumbnailRepainter. There is one
 * repainter per view, kept as the view's child and found again by its object name. It listens to
 * the cache's imageReady signal and repaints each waiting item once its key arrives, so a later
 * paint picks up the finished image.
 */
#include "views/collection/collection_cover.h"

#include "models/record.h"
#include "services/image_cache.h"
#include "views/collection/collection_grid_view.h"

#include <QAbstractItemView>
#include <QHash>
#include <QPersistentModelIndex>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <cmath>

namespace vorla {

namespace {

// Repaints the items of one view whose thumbnails were still being decoded when painted.
class ThumbnailRepainter : public QObject
{
public:
    static void watch(QAbstractItemView *view, const QString &key, const QModelIndex &index)
    {
        // Only direct children are searched, and the object name tells the repainter apart from
        // the view's other children.
        auto *repainter = view->findChild<QObject *>(kName, Qt::FindDirectChildrenOnly);
        if (!repainter)
            repainter = new ThumbnailRepainter(view);
        // One key holds one index: a second item waiting on the same key replaces the first.
        static_cast<ThumbnailRepainter *>(repainter)->m_waiting.insert(key, index);
    }

private:
    static constexpr QLatin1StringView kName { "thumbnailRepainter" };

    explicit ThumbnailRepainter(QAbstractItemView *view)
        : QObject(view)
        , m_view(view)
    {
        setObjectName(kName);
        connect(&ImageCache::shared(), &ImageCache::imageReady, this, &ThumbnailRepainter::ready);
    }

    void ready(const QString &key)
    {
        const auto found = m_waiting.constFind(key);
        if (found == m_waiting.cend())
            return;
        const QPersistentModelIndex index = *found;
        // Each key is repainted once; a later decoding report registers the item again.
        m_waiting.erase(found);
        // A grid tile's shadow and ring reach past its rectangle.
        constexpr int overhang = GridGeometry::kTileOverhang;
        // A persistent index turns invalid when its row goes away, and then nothing is repainted.
        if (index.isValid())
            m_view->viewport()->update(
                m_view->visualRect(index).adjusted(-overhang, -overhang, overhang, overhang));
    }

    QAbstractItemView *m_view;
    QHash<QString, QPersistentModelIndex> m_waiting;
};

} // namespace

int thumbnailSide(qreal width, const QWidget *widget)
{
    constexpr int step = 32;
    const qreal ratio = widget ? widget->devicePixelRatioF() : 1.0;
    const int pixels = std::max(1, int(std::ceil(width * ratio)));
    // Rounds up to a multiple of 32: a 100-pixel width at ratio 2 gives 200 pixels, decoded at
    // 224.
    return (pixels + step - 1) / step * step;
}

QImage recordThumbnail(
    const Record *record, qreal width, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (!record)
        return {};
    const int side = thumbnailSide(width, option.widget);
    bool decoding = false;
    QImage image = ImageCache::shared().image(*record, false, &decoding, side);
    if (!decoding)
        return image;
    // The view is painted on the GUI thread, which owns it.
    if (auto *view = qobject_cast<QAbstractItemView *>(const_cast<QWidget *>(option.widget)))
        ThumbnailRepainter::watch(view, ImageCache::key(*record, false, side), index);
    return image;
}

} // namespace vorla

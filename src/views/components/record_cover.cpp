/*
 * Draws a record's cover while holding only its context and id, looking the record up on each use
 * so the cover follows edits and removals. The image cache's imageReady signal repaints when its
 * key matches the shown record and size, and the context's change and removal signals refresh the
 * accessible name and repaint.
 */
#include "views/components/record_cover.h"

#include "models/model_context.h"
#include "models/record.h"
#include "services/image_cache.h"

#include <QPaintEvent>

namespace vorla {

QImage recordCoverImage(const Record &record, bool full)
{
    return ImageCache::shared().image(record, full);
}

bool isRecordCoverKey(const QString &key, const Record &record, bool full)
{
    return key == ImageCache::key(record, full);
}

QString coverSeed(const Record &record)
{
    return record.artist() + record.title();
}

RecordCover::RecordCover(QWidget *parent)
    : SquareCover(parent)
{
    // Keys for other records, or for the other of full and thumbnail, are ignored.
    connect(&ImageCache::shared(), &ImageCache::imageReady, this, [this](const QString &key) {
        if (const Record *shown = record(); shown && isRecordCoverKey(key, *shown, m_full))
            update();
    });
}

void RecordCover::setRecord(const Record *record, bool full)
{
    // The previous context's connections are dropped before a new one is followed, so an earlier
    // record's changes no longer touch this cover.
    if (m_context)
        disconnect(m_context, nullptr, this, nullptr);
    // A null record clears both context and id, so record() returns null and nothing is painted.
    m_context = record ? record->context() : nullptr;
    m_id = record ? record->id() : QUuid();
    m_full = full;
    if (m_context) {
        // Both signals share one handler; after a removal, record() finds nothing and the name
        // becomes empty.
        auto refresh = [this](const QList<QUuid> &ids) {
            if (ids.contains(m_id)) {
                updateName();
                update();
            }
        };
        connect(m_context, &ModelContext::recordsChanged, this, refresh);
        connect(m_context, &ModelContext::recordsRemoved, this, refresh);
    }
    updateName();
    update();
}

void RecordCover::updateName()
{
    const Record *shown = record();
    const QString name = !shown    ? QString()
        : shown->title().isEmpty() ? tr("Cover of %1").arg(tr("Untitled"))
                                   : tr("Cover of %1").arg(shown->title());
    if (name != accessibleName())
        setAccessibleName(name);
}

const Record *RecordCover::record() const
{
    return m_context ? m_context->record(m_id) : nullptr;
}

QImage RecordCover::image() const
{
    const Record *shown = record();
    return shown ? recordCoverImage(*shown, m_full) : QImage();
}

QString RecordCover::seed() const
{
    const Record *shown = record();
    return shown ? coverSeed(*shown) : QString();
}

void RecordCover::paintEvent(QPaintEvent *event)
{
    if (record())
        SquareCover::paintEvent(event);
}

} // namespace vorla

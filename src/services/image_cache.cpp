#include "services/image_cache.h"

#include "core/picture_gate.h"
#include "models/record.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGlobalStatic>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include <sys/mman.h>

namespace vorla {

namespace {

// Below this a picture is left to malloc, which keeps small blocks well.
constexpr qsizetype kMappedPictureBytes = 128 * 1024;

struct Mapping
{
    void *address;
    std::size_t length;
};

// The pixel memory of large decoded pictures, each mapped for itself so that it goes back to
// the system: decoded in a worker's malloc arena, a picture the cache dropped stayed held
// there, reusable only by that worker's next decodes, and over a long scroll the arenas kept
// tens of megabytes of pictures long gone. The memory of a dropped picture is kept for the
// next decode of the same size instead of being unmapped where it is dropped, on the GUI
// thread; what is left is unmapped on a worker once the decodes have drained.
class PictureMemory
{
public:
    PictureMemory() = default;
    PictureMemory(const PictureMemory &) = delete;
    PictureMemory &operator=(const PictureMemory &) = delete;
    ~PictureMemory() { release(); }

    void *take(std::size_t length)
    {
        {
            std::lock_guard lock(m_mutex);
            const auto found = std::find_if(m_spare.begin(), m_spare.end(),
                [length](const Mapping &spare) { return spare.length == length; });
            if (found != m_spare.end()) {
                void *address = found->address;
                m_spare.erase(found);
                return address;
            }
        }
        void *address
            = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return address == MAP_FAILED ? nullptr : address;
    }

    void give(const Mapping &mapping)
    {
        std::lock_guard lock(m_mutex);
        m_spare.push_back(mapping);
    }

    bool hasSpare()
    {
        std::lock_guard lock(m_mutex);
        return !m_spare.empty();
    }

    void release()
    {
        std::vector<Mapping> spare;
        {
            std::lock_guard lock(m_mutex);
            spare.swap(m_spare);
        }
        for (const Mapping &mapping : spare)
            munmap(mapping.address, mapping.length);
    }

private:
    std::mutex m_mutex;
    std::vector<Mapping> m_spare;
};

Q_GLOBAL_STATIC(PictureMemory, pictureMemory)

void giveBack(void *info)
{
    const std::unique_ptr<Mapping> mapping(static_cast<Mapping *>(info));
    if (PictureMemory *memory = pictureMemory()) // null while the process ends
        memory->give(*mapping);
    else
        munmap(mapping->address, mapping->length);
}

// An image whose pixels have memory of their own. Null when the size or format is not known
// ahead, the picture is small, or larger than any decode may take (the gate refuses it then).
QImage mappedImage(const QSize &size, QImage::Format format)
{
    if (size.isEmpty() || format == QImage::Format_Invalid)
        return {};
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    const qsizetype bytesPerLine = ((qsizetype(size.width()) * depth + 31) / 32) * 4;
    const qsizetype length = bytesPerLine * size.height();
    if (length < kMappedPictureBytes || length > PictureGate::kMaxDecodeMemory
        || bytesPerLine > std::numeric_limits<int>::max())
        return {};
    PictureMemory *memory = pictureMemory();
    void *address = memory ? memory->take(std::size_t(length)) : nullptr;
    if (!address)
        return {};
    return QImage(static_cast<uchar *>(address), size.width(), size.height(), bytesPerLine, format,
        &giveBack, new Mapping { address, std::size_t(length) });
}

} // namespace

ImageCache &ImageCache::shared()
{
    // Two threads of their own: a fast scroll then neither takes every core from painting
    // nor holds up lookups waiting for the global pool, and few threads keep few malloc
    // arenas holding freed pictures.
    static QThreadPool pool;
    static ImageCache cache = [] {
        pool.setMaxThreadCount(2);
        return ImageCache(kCountLimit, kByteLimit, &ImageCache::decode, &pool);
    }();
    return cache;
}

ImageCache::ImageCache(int countLimit, qint64 byteLimit, Decoder decoder, QThreadPool *pool)
    : m_countLimit(countLimit)
    , m_byteLimit(byteLimit)
    , m_decoder(std::move(decoder))
    , m_pool(pool ? pool : QThreadPool::globalInstance())
    , m_cache(qsizetype(std::max<qint64>(byteLimit, 0)))
{ }

ImageCache::Entry::Entry(const QImage &image, qint64 &total)
    : image(image)
    , bytes(image.sizeInBytes())
    , total(total)
{
    total += bytes;
}

ImageCache::Entry::~Entry()
{
    total -= bytes;
}

QString ImageCache::key(const Record &record, bool full, int side)
{
    QString key = record.id().toString(QUuid::WithoutBraces).toUpper() + u'-'
        + QString::number(record.coverRevision()) + u'-' + (full ? u'f' : u't');
    if (side > 0)
        key += QString::number(side);
    return key;
}

QImage ImageCache::decode(const QByteArray &bytes, int side)
{
    Q_ASSERT_X(!QCoreApplication::instance()
            || QThread::currentThread() != QCoreApplication::instance()->thread(),
        "ImageCache::decode", "called on the GUI thread");
    // Halved while it still covers the side, at most to an eighth: the fractions a JPEG decodes
    // to directly, straight into the picture, with nothing scaled afterwards. The decoder fills
    // an image of the size and format it reads in place; otherwise it makes its own.
    PictureGate::Request request;
    request.coverSide = side;
    request.upright = false;
    request.allocate = &mappedImage;
    return PictureGate::decode(bytes, request).image;
}

QImage ImageCache::image(const Record &record, bool full, bool *decoding, int side)
{
    const QString cacheKey = key(record, full, side);
    if (decoding)
        *decoding = false;
    {
        std::lock_guard lock(m_mutex);
        if (const Entry *found = m_cache.object(cacheKey)) // marks it most recently used
            return found->image;
        if (cacheKey == m_oversizeKey)
            return m_oversize;
        if (m_pending.contains(cacheKey)) {
            if (std::optional<QImage> done = takeDone(cacheKey))
                return *done;
            if (decoding)
                *decoding = true;
            return QImage();
        }
    }
    std::optional<QByteArray> bytes
        = full && record.hasCoverImageData() ? record.coverImageData() : std::nullopt;
    if (!bytes)
        bytes = record.thumbnailData();
    if (!bytes || bytes->isEmpty())
        return QImage();
    {
        std::lock_guard lock(m_mutex);
        m_pending.insert(cacheKey);
    }
    if (decoding)
        *decoding = true;
    bool startWorker = false;
    QStringList dropped;
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->waiting.push_back({ cacheKey, std::move(*bytes), side });
        // No more decodes waiting or unclaimed than the cache could keep, judged by the last
        // picture's size: on a fast scroll the oldest are of tiles long passed, whose pictures
        // would only push newer ones out.
        qint64 room = m_countLimit;
        if (m_queue->pictureBytes > 0)
            room = std::min(room, std::max<qint64>(1, m_byteLimit / m_queue->pictureBytes));
        while (m_queue->waiting.size() > 1
            && qint64(m_queue->waiting.size()) + m_queue->done.size() > room) {
            dropped.append(std::move(m_queue->waiting.front().key));
            m_queue->waiting.pop_front();
        }
        if (m_queue->workers < std::max(1, m_pool->maxThreadCount())) {
            ++m_queue->workers;
            startWorker = true;
        }
    }
    if (!dropped.isEmpty())
        dropDecodes(dropped);
    if (!startWorker)
        return QImage();
    // Only dereferenced on the GUI thread; the worker merely carries it.
    auto guard = std::make_shared<QPointer<ImageCache>>(this);
    m_pool->start([decoder = m_decoder, queue = m_queue, guard] {
        for (;;) {
            Job job;
            {
                std::lock_guard lock(queue->mutex);
                if (queue->waiting.empty()) {
                    --queue->workers;
                    return;
                }
                job = std::move(queue->waiting.front());
                queue->waiting.pop_front();
            }
            QImage decoded;
            try {
                decoded = decoder(job.bytes, job.side);
            } catch (const std::bad_alloc &) {
                // A picture too large for the memory shows the placeholder.
            }
            QCoreApplication *app = QCoreApplication::instance();
            if (!app)
                continue;
            {
                std::lock_guard lock(queue->mutex);
                if (!decoded.isNull())
                    queue->pictureBytes = decoded.sizeInBytes();
                queue->done.insert(job.key, std::move(decoded));
            }
            QMetaObject::invokeMethod(
                app,
                [guard, cacheKey = std::move(job.key)] {
                    if (*guard)
                        (*guard)->finish(cacheKey);
                },
                Qt::QueuedConnection);
        }
    });
    return QImage();
}

std::optional<QImage> ImageCache::takeDone(const QString &cacheKey)
{
    QImage image;
    {
        std::lock_guard lock(m_queue->mutex);
        const auto found = m_queue->done.find(cacheKey);
        if (found == m_queue->done.end())
            return std::nullopt;
        image = std::move(*found);
        m_queue->done.erase(found);
    }
    m_pending.remove(cacheKey);
    store(cacheKey, image);
    return image;
}

void ImageCache::dropDecodes(const QStringList &keys)
{
    {
        std::lock_guard lock(m_mutex);
        for (const QString &cacheKey : keys)
            m_pending.remove(cacheKey);
    }
    // Reported like finished decodes, later (this runs inside a paint): whatever still shows
    // one of them asks again.
    QMetaObject::invokeMethod(
        this,
        [this, keys] {
            for (const QString &cacheKey : keys)
                emit imageReady(cacheKey);
        },
        Qt::QueuedConnection);
}

void ImageCache::finish(const QString &cacheKey)
{
    {
        std::lock_guard lock(m_mutex);
        takeDone(cacheKey);
    }
    releaseSpareMemoryWhenDrained();
    // Also when a paint took the picture first: others may be waiting for it.
    emit imageReady(cacheKey);
}

void ImageCache::store(const QString &cacheKey, const QImage &image)
{
    const qint64 bytes = image.sizeInBytes();
    if (bytes > m_byteLimit || m_countLimit <= 0) {
        m_oversizeKey = cacheKey;
        m_oversize = image;
        return;
    }
    // Bytes that do not decode are kept as a null image at the smallest cost.
    const qint64 share = (m_byteLimit + m_countLimit - 1) / m_countLimit;
    m_cache.insert(cacheKey, new Entry(image, m_totalBytes),
        qsizetype(std::min(std::max(bytes, share), m_byteLimit)));
}

void ImageCache::releaseSpareMemoryWhenDrained()
{
    {
        std::lock_guard lock(m_queue->mutex);
        if (m_queue->workers > 0 || !m_queue->waiting.empty())
            return;
    }
    PictureMemory *memory = pictureMemory();
    // Unmapping stalls every thread of the process a moment: not on this one.
    if (memory && memory->hasSpare())
        m_pool->start([] {
            if (PictureMemory *memory = pictureMemory())
                memory->release();
        });
}

int ImageCache::count() const
{
    std::lock_guard lock(m_mutex);
    return int(m_cache.count());
}

qint64 ImageCache::totalBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_totalBytes;
}

int ImageCache::pendingCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_pending.size());
}

void ImageCache::waitForDecodes()
{
    // Each decode posts its result, which wakes the loop.
    while (pendingCount() > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace vorla

#include "models/model_context.h"
#include "models/record.h"
#include "models/record_draft.h"
#include "services/image_cache.h"
#include "test_images.h"
#include "watchdog.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>

using namespace vorla;

namespace {

std::unique_ptr<Record> withCover(QColor color, int side = 64)
{
    auto record = std::make_unique<Record>();
    record->setCover(test::encodedImage(side, side, "PNG", color));
    return record;
}

// Decodes on a thread of its own, as the cache's workers do (never on the GUI thread).
class DecodingThread
{
public:
    DecodingThread()
    {
        m_onThread.moveToThread(&m_thread);
        m_thread.start();
    }
    ~DecodingThread()
    {
        m_thread.quit();
        m_thread.wait();
    }

    QImage decode(const QByteArray &bytes, int side = 0)
    {
        QImage image;
        QMetaObject::invokeMethod(
            &m_onThread, [&] { image = ImageCache::decode(bytes, side); },
            Qt::BlockingQueuedConnection);
        return image;
    }

private:
    QThread m_thread;
    QObject m_onThread;
};

// The image once decoded: asks, waits for the cache to report the key, asks again.
QImage decoded(ImageCache &cache, const Record &record, bool full, int side = 0)
{
    bool decoding = false;
    QSignalSpy ready(&cache, &ImageCache::imageReady);
    const QImage first = cache.image(record, full, &decoding, side);
    if (!decoding)
        return first;
    const QString key = ImageCache::key(record, full, side);
    while (!ready.contains(QVariantList { key })) {
        if (!ready.wait(5000)) {
            ADD_FAILURE() << "no image arrived for " << key.toStdString();
            return {};
        }
    }
    return cache.image(record, full, nullptr, side);
}

// Stored records of which some have a thumbnail but no cover, written straight into the file.
class StoredThumbnails
{
public:
    explicit StoredThumbnails(const QList<std::pair<const char *, QByteArray>> &thumbnails)
    {
        const QString path = m_dir.filePath(QStringLiteral("Vorla.store"));
        {
            ModelContext create(path);
        }
        {
            SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
            for (const auto &[id, bytes] : thumbnails) {
                SQLite::Statement record(
                    db, "INSERT INTO records (id, thumbnailData) VALUES (?, 1)");
                record.bind(1, id);
                record.exec();
                SQLite::Statement image(db, "INSERT INTO record_images VALUES (?, 1, ?)");
                image.bind(1, id);
                image.bind(2, bytes.constData(), int(bytes.size()));
                image.exec();
            }
        }
        context = std::make_unique<ModelContext>(path);
    }

    std::unique_ptr<ModelContext> context;

private:
    QTemporaryDir m_dir;
};

// Decodes as the cache does, and notes how often and on which threads.
struct WatchedDecoder
{
    std::atomic<int> calls = 0;
    std::atomic<bool> onGuiThread = false;

    ImageCache::Decoder decoder()
    {
        return [this](const QByteArray &bytes, int side) {
            ++calls;
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                onGuiThread = true;
            return ImageCache::decode(bytes, side);
        };
    }
};

} // namespace

TEST(ImageCache, KeyNamesIDRevisionAndSize)
{
    Record record;
    const QString id = record.id().toString(QUuid::WithoutBraces).toUpper();
    EXPECT_EQ(ImageCache::key(record, true), id + QStringLiteral("-0-f"));
    record.setCover(std::nullopt);
    EXPECT_EQ(ImageCache::key(record, false), id + QStringLiteral("-1-t"));
    EXPECT_EQ(ImageCache::key(record, false, 192), id + QStringLiteral("-1-t192"));
}

// A picture is halved while it still covers the side asked for, to an eighth at most.
TEST(ImageCache, DecodesNoLargerThanTheSideAskedForNeeds)
{
    const struct
    {
        const char *what;
        QByteArray bytes;
        int side;
        QSize expected;
    } cases[] = {
        { "400-pixel JPEG for 192", test::encodedImage(400, 400, "JPEG"), 192, QSize(200, 200) },
        { "400-pixel JPEG for 200", test::encodedImage(400, 400, "JPEG"), 200, QSize(200, 200) },
        { "400-pixel JPEG for 201", test::encodedImage(400, 400, "JPEG"), 201, QSize(400, 400) },
        { "400-pixel JPEG for 10", test::encodedImage(400, 400, "JPEG"), 10, QSize(50, 50) },
        { "odd-sized JPEG, rounded up", test::encodedImage(401, 299, "JPEG"), 100,
            QSize(201, 150) },
        { "tall PNG, by its narrow side", test::encodedImage(120, 300, "PNG"), 50, QSize(60, 150) },
        { "smaller than the side", test::encodedImage(64, 64, "PNG"), 192, QSize(64, 64) },
        { "no side", test::encodedImage(400, 400, "JPEG"), 0, QSize(400, 400) },
        { "PNG claiming 40,000 pixels a side", test::pngClaimingSize(40000, 40000), 192,
            QSize(0, 0) }, // refused, as without a side
    };
    DecodingThread worker;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QImage image = worker.decode(c.bytes, c.side);
        EXPECT_EQ(image.size(), c.expected);
    }

    // A size asked for is an entry of its own beside the picture as stored.
    ImageCache cache;
    auto record = withCover(Qt::red, 300);
    const QImage small = decoded(cache, *record, true, 100);
    const QImage stored = decoded(cache, *record, true);
    EXPECT_EQ(small.size(), QSize(150, 150));
    EXPECT_EQ(stored.size(), QSize(300, 300));
    EXPECT_EQ(cache.count(), 2);
    EXPECT_EQ(small.pixel(75, 75), stored.pixel(150, 150));
}

TEST(ImageCache, AMissDecodesOnAWorkerThenReportsAndHits)
{
    WatchedDecoder watch;
    ImageCache cache(ImageCache::kCountLimit, ImageCache::kByteLimit, watch.decoder());
    auto record = withCover(Qt::red, 100);
    QSignalSpy ready(&cache, &ImageCache::imageReady);
    bool decoding = false;
    EXPECT_TRUE(cache.image(*record, true, &decoding).isNull()); // the placeholder meanwhile
    EXPECT_TRUE(decoding);
    EXPECT_EQ(cache.pendingCount(), 1);
    EXPECT_EQ(cache.count(), 0);

    ASSERT_TRUE(ready.wait(5000));
    EXPECT_EQ(ready.takeFirst(), QVariantList { ImageCache::key(*record, true) });
    const QImage hit = cache.image(*record, true, &decoding);
    EXPECT_FALSE(decoding);
    EXPECT_EQ(hit.size(), QSize(100, 100));
    EXPECT_EQ(cache.pendingCount(), 0);
    EXPECT_EQ(cache.count(), 1);
    EXPECT_EQ(watch.calls, 1);
    EXPECT_FALSE(watch.onGuiThread);
}

TEST(ImageCache, APageOfMissesIsDecodedByAFewWorkersAndEveryOneArrives)
{
    QThreadPool pool;
    pool.setMaxThreadCount(2);
    std::atomic<int> running = 0;
    std::atomic<int> mostAtOnce = 0;
    ImageCache cache(
        ImageCache::kCountLimit, ImageCache::kByteLimit,
        [&](const QByteArray &bytes, int side) {
            const int now = ++running;
            mostAtOnce = std::max(mostAtOnce.load(), now);
            QThread::msleep(5);
            --running;
            return ImageCache::decode(bytes, side);
        },
        &pool);
    std::vector<std::unique_ptr<Record>> page;
    for (int i = 0; i < 24; ++i)
        page.push_back(withCover(QColor::fromHsv(i * 15, 200, 200), 20 + i));
    QSignalSpy ready(&cache, &ImageCache::imageReady);
    for (const auto &record : page)
        EXPECT_TRUE(cache.image(*record, true).isNull());
    EXPECT_LE(pool.activeThreadCount(), 2);
    cache.waitForDecodes();
    EXPECT_EQ(ready.count(), int(page.size()));
    EXPECT_LE(mostAtOnce, 2);
    for (int i = 0; i < int(page.size()); ++i)
        EXPECT_EQ(cache.image(*page[i], true).width(), 20 + i);
}

TEST(ImageCache, AFinishedDecodeIsShownBeforeItsReportArrivesWhichStillComes)
{
    QThreadPool pool;
    WatchedDecoder watch;
    ImageCache cache(ImageCache::kCountLimit, ImageCache::kByteLimit, watch.decoder(), &pool);
    auto record = withCover(Qt::blue, 48);
    QSignalSpy ready(&cache, &ImageCache::imageReady);
    EXPECT_TRUE(cache.image(*record, true).isNull());
    // Decoded, with the report still waiting in the event queue: a paint now shows the picture.
    ASSERT_TRUE(pool.waitForDone(5000));
    bool decoding = true;
    const QImage early = cache.image(*record, true, &decoding);
    EXPECT_FALSE(decoding);
    EXPECT_EQ(early.size(), QSize(48, 48));
    EXPECT_EQ(cache.pendingCount(), 0);
    EXPECT_EQ(ready.count(), 0);

    // Whoever painted the placeholder before is still told.
    ASSERT_TRUE(ready.wait(5000));
    EXPECT_EQ(ready.takeFirst(), QVariantList { ImageCache::key(*record, true) });
    EXPECT_EQ(cache.image(*record, true).size(), QSize(48, 48));
    EXPECT_EQ(cache.count(), 1);
    EXPECT_EQ(watch.calls, 1);
}

TEST(ImageCache, RequestsWhileDecodingShareOneDecode)
{
    WatchedDecoder watch;
    // The decode is held until every request is in: a finished one would be served at once.
    std::atomic<bool> release = false;
    ImageCache cache(ImageCache::kCountLimit, ImageCache::kByteLimit,
        [&release, decoder = watch.decoder()](const QByteArray &bytes, int side) {
            while (!release)
                QThread::msleep(1);
            return decoder(bytes, side);
        });
    auto record = withCover(Qt::red);
    QSignalSpy ready(&cache, &ImageCache::imageReady);
    for (int i = 0; i < 3; ++i) {
        bool decoding = false;
        EXPECT_TRUE(cache.image(*record, false, &decoding).isNull());
        EXPECT_TRUE(decoding);
    }
    EXPECT_EQ(cache.pendingCount(), 1);
    release = true;
    ASSERT_TRUE(ready.wait(5000));
    EXPECT_EQ(ready.size(), 1);
    EXPECT_EQ(watch.calls, 1);
    EXPECT_EQ(cache.pendingCount(), 0);
    EXPECT_FALSE(cache.image(*record, false).isNull());
}

TEST(ImageCache, DecodesOnceAndFollowsCoverChanges)
{
    ImageCache cache;
    auto record = withCover(Qt::red, 1600);
    const QImage full = decoded(cache, *record, true);
    const QImage thumbnail = decoded(cache, *record, false);
    EXPECT_EQ(full.size(), QSize(1200, 1200));
    EXPECT_EQ(thumbnail.size(), QSize(400, 400));
    EXPECT_EQ(cache.count(), 2);
    EXPECT_EQ(cache.image(*record, true).cacheKey(), full.cacheKey()); // served from memory

    record->setCover(test::encodedImage(64, 64, "PNG", Qt::blue));
    const QImage changed = decoded(cache, *record, true);
    EXPECT_EQ(changed.size(), QSize(64, 64));
    EXPECT_EQ(QColor(changed.pixel(10, 10)).blue() > 200, true);
}

TEST(ImageCache, ADecodeOfAnOldRevisionIsNotShownForTheNewCover)
{
    ImageCache cache;
    auto record = withCover(Qt::red);
    const QString oldKey = ImageCache::key(*record, false);
    QSignalSpy ready(&cache, &ImageCache::imageReady);
    EXPECT_TRUE(cache.image(*record, false).isNull());
    record->setCover(test::encodedImage(64, 64, "PNG", Qt::blue));
    ASSERT_TRUE(ready.wait(5000));
    EXPECT_EQ(ready.takeFirst(), QVariantList { oldKey });

    // The red decode landed under its own revision; the blue cover is decoded afresh.
    bool decoding = false;
    EXPECT_TRUE(cache.image(*record, false, &decoding).isNull());
    EXPECT_TRUE(decoding);
    const QImage shown = decoded(cache, *record, false);
    ASSERT_FALSE(shown.isNull());
    EXPECT_GT(QColor(shown.pixel(10, 10)).blue(), 200);
    EXPECT_LT(QColor(shown.pixel(10, 10)).red(), 50);
}

TEST(ImageCache, ThumbnailStandsInForMissingCover)
{
    StoredThumbnails store(
        { { "0B3A6F4E-4C7B-4BD0-9F6A-1C2D3E4F5A6B", test::encodedImage(40, 30) } });
    ASSERT_EQ(store.context->records().size(), 1);
    const Record &record = *store.context->records().front();
    ImageCache cache;
    EXPECT_EQ(decoded(cache, record, true).size(), QSize(40, 30));
    EXPECT_EQ(decoded(cache, record, false).size(), QSize(40, 30));
    EXPECT_EQ(cache.count(), 2);

    Record bare;
    bool decoding = true;
    EXPECT_TRUE(cache.image(bare, true, &decoding).isNull());
    EXPECT_FALSE(decoding); // nothing to wait for
    EXPECT_TRUE(cache.image(bare, false).isNull());
    EXPECT_EQ(cache.count(), 2); // nothing cached for a record without images
    EXPECT_EQ(cache.pendingCount(), 0);
    bare.setCover(test::encodedImage(20, 20));
    EXPECT_FALSE(decoded(cache, bare, false).isNull()); // and a later request tries again
}

// Large pictures are decoded into memory of their own, reused from pictures gone: what comes
// out must be what Qt reads, for every kind of picture, and stay usable after the bytes and
// the first copy are gone.
TEST(ImageCache, DecodesPicturesAsQtReadsThemWhateverTheirSize)
{
    QImage gray(300, 500, QImage::Format_Grayscale8);
    gray.fill(90);
    QImage translucent(400, 400, QImage::Format_ARGB32);
    translucent.fill(QColor(10, 200, 30, 120));
    const auto encode = [](const QImage &image, const char *format) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    };
    const struct
    {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        { "small PNG", test::encodedImage(40, 30) },
        { "400-pixel JPEG", test::encodedImage(400, 400, "JPEG", QColor(30, 90, 160)) },
        // Decoded into the memory the first one left.
        { "another 400-pixel JPEG", test::encodedImage(400, 400, "JPEG", QColor(200, 160, 20)) },
        { "odd-sized JPEG", test::encodedImage(401, 299, "JPEG") },
        { "grey JPEG", encode(gray, "JPEG") },
        { "translucent PNG", encode(translucent, "PNG") },
        { "1200-pixel PNG", test::encodedImage(1200, 1200) },
        { "PNG claiming 40,000 pixels a side", test::pngClaimingSize(40000, 40000) },
        { "not an image", QByteArray("not an image") },
    };
    // Decoding on the GUI thread is refused.
    DecodingThread worker;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QImage image = worker.decode(QByteArray(c.bytes.constData(), c.bytes.size()));
        const QImage expected = QImage::fromData(c.bytes);
        ASSERT_EQ(image.isNull(), expected.isNull());
        EXPECT_EQ(image.format(), expected.format());
        EXPECT_EQ(image, expected);
        if (image.isNull())
            continue;
        QImage copy = image;
        image = QImage();
        copy.setPixel(0, 0, qRgb(7, 7, 7));
        EXPECT_EQ(copy.pixel(0, 0), qRgb(7, 7, 7));
    }
}

// Scrolling fast queues the covers of tiles long passed: the queue keeps what the cache could
// keep, the newest, and reports the others so that a view still showing one asks again.
TEST(ImageCache, TheDecodeQueueHoldsNoMoreThanTheCacheCouldKeep)
{
    std::vector<std::unique_ptr<Record>> records;
    for (int i = 0; i < 7; ++i)
        records.push_back(withCover(QColor(i * 30, 0, 0), 100));
    const qint64 oneImage = QImage::fromData(*records[0]->coverImageData()).sizeInBytes();
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    std::mutex gate;
    std::atomic<int> calls = 0;
    ImageCache cache(
        600, oneImage * 5 / 2,
        [&](const QByteArray &bytes, int side) {
            ++calls;
            std::lock_guard wait(gate);
            return ImageCache::decode(bytes, side);
        },
        &pool);
    decoded(cache, *records[0], true); // the size of a picture is known from here on

    QSignalSpy ready(&cache, &ImageCache::imageReady);
    std::unique_lock closed(gate);
    cache.image(*records[1], true);
    while (calls < 2) // the worker holds the first and waits at the gate
        QThread::msleep(1);
    for (int i = 2; i < 7; ++i)
        cache.image(*records[i], true);
    // Room for two pictures: the last two wait, three were given up.
    EXPECT_EQ(cache.pendingCount(), 3);
    closed.unlock();
    cache.waitForDecodes();
    QCoreApplication::processEvents();
    QStringList reported;
    for (const QVariantList &signal : ready)
        reported.append(signal.first().toString());
    QStringList expected;
    for (int i = 1; i < 7; ++i)
        expected.append(ImageCache::key(*records[i], true));
    std::sort(reported.begin(), reported.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(reported, expected);
    EXPECT_EQ(calls, 4);
    for (int i = 2; i < 5; ++i) {
        bool decoding = false;
        EXPECT_TRUE(cache.image(*records[i], true, &decoding).isNull());
        EXPECT_TRUE(decoding) << "given up, asked again: " << i;
    }
    EXPECT_FALSE(cache.image(*records[6], true).isNull());
    cache.waitForDecodes();
}

TEST(ImageCache, UndecodableBytesAreReportedAndCachedAsNothing)
{
    StoredThumbnails store(
        { { "0B3A6F4E-4C7B-4BD0-9F6A-1C2D3E4F5A6B", QByteArray("not an image") } });
    const Record &record = *store.context->records().front();
    WatchedDecoder watch;
    ImageCache cache(ImageCache::kCountLimit, ImageCache::kByteLimit, watch.decoder());
    QSignalSpy ready(&cache, &ImageCache::imageReady);
    EXPECT_TRUE(decoded(cache, record, false).isNull());
    EXPECT_EQ(ready.size(), 1);

    // Painting again must not start the decode over, or every repaint would ask for another.
    bool decoding = true;
    EXPECT_TRUE(cache.image(record, false, &decoding).isNull());
    EXPECT_FALSE(decoding);
    EXPECT_EQ(cache.pendingCount(), 0);
    EXPECT_EQ(cache.count(), 1);
    EXPECT_EQ(watch.calls, 1);
}

// A library written by another program may hold any bytes as a cover: an SVG among them is
// never handed to Qt's SVG decoder, which would open the device its link names and never return.
TEST(ImageCache, AStoredDrawingIsNoPicture)
{
    const vorla::test::Watchdog watchdog("decoding a stored SVG that shows /dev/ptmx");
    StoredThumbnails store({ { "0B3A6F4E-4C7B-4BD0-9F6A-1C2D3E4F5A6B",
        vorla::test::svgShowing(QStringLiteral("/dev/ptmx")) } });
    const Record &record = *store.context->records().front();
    ImageCache cache;
    QSignalSpy ready(&cache, &ImageCache::imageReady);
    bool decoding = false;
    EXPECT_TRUE(cache.image(record, false, &decoding).isNull());
    // Bounded by the watchdog: a decode stuck in a read would keep the program from ending.
    ASSERT_TRUE(!decoding || QTest::qWaitFor([&] { return !ready.isEmpty(); }, 3600 * 1000));
    EXPECT_TRUE(cache.image(record, false, &decoding).isNull());
    EXPECT_FALSE(decoding);
}

TEST(ImageCache, EvictsByCountAndByDecodedBytes)
{
    std::vector<std::unique_ptr<Record>> records;
    for (int i = 0; i < 4; ++i)
        records.push_back(withCover(QColor(i * 40, 0, 0), 100));
    const qint64 oneImage = QImage::fromData(*records[0]->coverImageData()).sizeInBytes();

    ImageCache byCount(2, ImageCache::kByteLimit);
    for (const auto &record : records)
        decoded(byCount, *record, true);
    EXPECT_EQ(byCount.count(), 2);

    // Room for two and a half decoded covers: the third insert pushes out the oldest.
    ImageCache byBytes(600, oneImage * 5 / 2);
    decoded(byBytes, *records[0], true);
    decoded(byBytes, *records[1], true);
    decoded(byBytes, *records[0], true); // recently used again
    decoded(byBytes, *records[2], true);
    EXPECT_EQ(byBytes.count(), 2);
    EXPECT_LE(byBytes.totalBytes(), oneImage * 5 / 2);
    EXPECT_FALSE(byBytes.image(*records[0], true).isNull());
    EXPECT_FALSE(byBytes.image(*records[2], true).isNull());

    // An image larger than the whole budget is shown but not kept in it.
    ImageCache tiny(600, oneImage / 2);
    EXPECT_FALSE(decoded(tiny, *records[3], true).isNull());
    EXPECT_EQ(tiny.count(), 0);
    EXPECT_EQ(tiny.totalBytes(), 0);
}

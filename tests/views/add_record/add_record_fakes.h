// Scripted stand-ins for what the add-record sheet reaches: the lookup facade, the image and
// text readers, and the cameras with a scripted barcode decoder.
#pragma once

#include "scanner/barcode_scanner.h"
#include "services/release_query.h"
#include "views/add_record/add_record_services.h"

#include <QCoreApplication>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <atomic>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace vorla::test {

// Every answer comes from a function the test sets before the sheet asks; calls are counted.
// A held gate keeps a lookup waiting until it is opened or the lookup is cancelled.
class FakeServices : public AddRecordServices
{
public:
    // Records the barcode before waiting, so a test sees the call has started while hold() keeps
    // it at the gate; once the gate opens or a stop is requested, it still returns onLookup's
    // answer, or an empty list.
    QList<ReleaseCandidate> lookup(const QString &barcode, std::stop_token stop) const override
    {
        record(lookups, barcode);
        waitAtGate(stop);
        return onLookup ? onLookup(barcode) : QList<ReleaseCandidate>();
    }
    QList<ReleaseCandidate> search(const ReleaseQuery &query, std::stop_token stop) const override
    {
        record(searches, query.freeText());
        waitAtGate(stop);
        return onSearch ? onSearch(query) : QList<ReleaseCandidate>();
    }
    // Not gated: details come back at once, from onDetails or else the candidate turned into a
    // draft.
    RecordDraft details(const ReleaseCandidate &candidate, std::stop_token) const override
    {
        record(detailRequests, candidate.id());
        return onDetails ? onDetails(candidate) : draftFromCandidate(candidate);
    }
    // Counts calls and puts fixed bytes in place of a download when the draft names a cover, so a
    // test can tell a cover was attached.
    void attachCover(RecordDraft &draft, std::stop_token) const override
    {
        ++covers;
        if (draft.coverURL)
            draft.coverImageData = QByteArray("cover");
    }
    QByteArray thumbnail(const QUrl &url, std::stop_token stop) const override
    {
        record(thumbnails, url.toString());
        // Keeps the peak of parallel downloads: while this call's count is above the recorded peak
        // it tries to store it, and a failed exchange reloads most. With a peak of 2 and three
        // running, the peak becomes 3.
        const int running = ++thumbnailsRunning;
        for (int most = thumbnailsMost; running > most;)
            thumbnailsMost.compare_exchange_weak(most, running);
        {
            std::unique_lock guard(lock);
            // Waits for releaseThumbnails() or the stop token; either way it returns no image
            // data.
            gate.wait(guard, stop, [this] { return !thumbnailsHeld; });
        }
        --thumbnailsRunning;
        return {};
    }
    bool hasDiscogsToken() const override { return token; }
    bool useMusicBrainz() const override { return musicBrainz; }
    QStringList scanImage(const QString &path) const override
    {
        record(images, path);
        return onScanImage ? onScanImage(path) : QStringList();
    }
    RecognizedText recognize(const QString &path) const override
    {
        record(images, path);
        return onRecognizeFile ? onRecognizeFile(path) : RecognizedText();
    }
    // Frame reads are only counted, while file reads log their path in images.
    RecognizedText recognize(const QImage &) const override
    {
        ++frames;
        return onRecognizeFrame ? onRecognizeFrame() : RecognizedText();
    }

    // hold() and open() gate lookups and searches, the thumbnail pair gates downloads; both flags
    // share one lock and condition variable.
    void hold() { setGate(held, true); }
    void open() { setGate(held, false); }
    // Thumbnail downloads wait while held.
    void holdThumbnails() { setGate(thumbnailsHeld, true); }
    void releaseThumbnails() { setGate(thumbnailsHeld, false); }
    // Returns a copy taken under the lock, since worker calls append to the recorded lists while
    // the test reads them.
    QStringList calls(const QStringList &list) const
    {
        std::lock_guard guard(lock);
        return list;
    }

    // Scripted answers; an unset function gives its method's default answer.
    std::function<QList<ReleaseCandidate>(const QString &)> onLookup;
    std::function<QList<ReleaseCandidate>(const ReleaseQuery &)> onSearch;
    std::function<RecordDraft(const ReleaseCandidate &)> onDetails;
    std::function<QStringList(const QString &)> onScanImage;
    std::function<RecognizedText(const QString &)> onRecognizeFile;
    std::function<RecognizedText()> onRecognizeFrame;
    bool token = true;
    bool musicBrainz = true;

    mutable std::mutex lock;
    mutable std::condition_variable_any gate;
    bool held = false;
    bool thumbnailsHeld = false;
    mutable QStringList thumbnails;
    // Changed outside the lock, so atomic: how many downloads wait now and the most that waited
    // together.
    mutable std::atomic<int> thumbnailsRunning = 0, thumbnailsMost = 0;
    // Set when a gated lookup or search woke because its stop was requested, showing the sheet
    // cancelled it.
    mutable std::atomic<bool> sawStop = false;
    mutable QStringList lookups, searches, detailRequests, images;
    mutable std::atomic<int> covers = 0, frames = 0;

private:
    // Flips a flag under the lock, then wakes every waiter; each wait rechecks its own flag, so
    // opening one gate leaves the other's waiters waiting.
    void setGate(bool &closed, bool value)
    {
        {
            std::lock_guard guard(lock);
            closed = value;
        }
        gate.notify_all();
    }
    void record(QStringList &list, const QString &value) const
    {
        std::lock_guard guard(lock);
        list.append(value);
    }
    // The stop_token form of condition_variable_any::wait returns on the open gate or on a stop
    // request.
    void waitAtGate(std::stop_token stop) const
    {
        std::unique_lock guard(lock);
        gate.wait(guard, stop, [this] { return !held; });
        if (stop.stop_requested())
            sawStop = true;
    }
};

// Lists the given devices and reports the set authorization, recording each configured device and
// each stop without capturing anything.
class FakeCameras : public CameraBackend
{
public:
    QList<CameraDevice> devices() const override { return listed; }
    std::optional<CameraDevice> defaultDevice() const override
    {
        return listed.isEmpty() ? std::nullopt : std::optional(listed.first());
    }
    CameraAuthorization authorization() const override { return access; }
    std::optional<QString> configure(const CameraDevice &device) override
    {
        configured.append(device.id);
        return std::nullopt;
    }
    void stop() override { ++stops; }
    CaptureSession *session() override { return &capture; }

    QList<CameraDevice> listed;
    CameraAuthorization access = CameraAuthorization::authorized;
    QStringList configured;
    int stops = 0;
    CaptureSession capture;
};

// Answers each analysed frame with the next scripted code, none when the script is empty.
class ScriptedDetector : public BarcodeDetector
{
public:
    // Locked because FakeCamera::frame pushes to the script from the test.
    QList<DetectedBarcode> detect(const QImage &, const QList<BarcodeSymbology> &) const override
    {
        std::lock_guard guard(lock);
        if (script.empty())
            return {};
        QList<DetectedBarcode> next = script.front();
        script.pop_front();
        return next;
    }

    mutable std::mutex lock;
    mutable std::deque<QList<DetectedBarcode>> script;
};

// An 8×8 grey frame; its pixels don't matter, since the detector's answer is scripted.
inline QVideoFrame grayFrame()
{
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::gray);
    QVideoFrame frame(QVideoFrameFormat(image.size(), QVideoFrameFormat::Format_BGRA8888));
    frame.map(QVideoFrame::WriteOnly);
    // Copied row by row because the frame's bytes per line need not equal the image's; each row is
    // width × 4 bytes.
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(frame.bits(0) + qsizetype(y) * frame.bytesPerLine(0), image.constScanLine(y),
            size_t(image.width()) * 4);
    frame.unmap();
    return frame;
}

// A scanner over the fake cameras whose frames the test delivers one by one.
struct FakeCamera
{
    FakeCameras *cameras = nullptr;
    std::shared_ptr<ScriptedDetector> detector = std::make_shared<ScriptedDetector>();
    std::chrono::steady_clock::time_point now {};
    CameraAuthorization access = CameraAuthorization::authorized;

    // The scanner owns the backend; cameras keeps a raw pointer to it, valid while that scanner
    // lives. Authorization is copied here, so access must be set first. The clock reads now, which
    // only frame() advances.
    std::unique_ptr<BarcodeScanner> makeScanner(QList<CameraDevice> devices)
    {
        auto backend = std::make_unique<FakeCameras>();
        backend->listed = std::move(devices);
        backend->access = access;
        cameras = backend.get();
        return std::make_unique<BarcodeScanner>(std::move(backend), detector, [this] { return now; });
    }

    // One frame 0.2 s after the previous one, decoded as `payload` (nothing when empty).
    void frame(BarcodeScanner &scanner, const QString &payload)
    {
        {
            // Queued so the next detect() answers this frame with the payload, or with no code.
            std::lock_guard guard(detector->lock);
            detector->script.push_back(payload.isEmpty() ? QList<DetectedBarcode>()
                                                         : QList<DetectedBarcode> { { payload, 1.0 } });
        }
        // Advances the scanner's clock first, so each frame comes 200 ms after the last.
        now += std::chrono::milliseconds(200);
        scanner.processFrame(grayFrame());
        // Delivers what the frame queued, such as a confirmed code, before the test looks.
        QCoreApplication::processEvents();
    }
};

// Sets only source, id, title and an artist made from the title; tests expect its id() to read as
// the source and id, as in discogs:11.
inline ReleaseCandidate candidate(const QString &id, const QString &title,
    MetadataSource source = MetadataSource::discogs)
{
    ReleaseCandidate c;
    c.source = source;
    c.sourceID = id;
    c.title = title;
    c.artist = QStringLiteral("Artist of ") + title;
    return c;
}

} // namespace vorla::test

/*
 * Tests BarcodeScanner's live camera path with a fake camera backend and a scripted detector,
 * along with its static helpers for payload validity, symbology lists and frame luminance. A Rig
 * wires the fake backend, a shared detector and an injected clock into the scanner and collects
 * each reported code. Each Rig frame moves the clock on 0.2 s, queues the next scripted
 * detections, pushes a grey 8x8 frame and runs pending events so reports posted back arrive. The
 * tests cover the order of camera choice, start failures, confirmation over two frames, the pause
 * after a report until resume(), capture requests and their time-out, and the live detector on
 * synthetic frames.
 */
#include "scanner/barcode_scanner.h"

#include "core/error.h"
#include "recognition_fixtures.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <mutex>

using namespace vorla;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// Serves scripted camera lists and records each configure call. It counts stop calls and exposes
// its own capture session, so tests can emit `failed` and publish frames on it.
class FakeCameras : public CameraBackend
{
public:
    QList<CameraDevice> devices() const override { return listed; }
    std::optional<CameraDevice> defaultDevice() const override { return systemDefault; }
    // Records the device id and returns the scripted failure. An empty optional lets start
    // succeed, as StartFailures shows.
    std::optional<QString> configure(const CameraDevice &device) override
    {
        configured.append(device.id);
        return failure;
    }
    void stop() override { ++stops; }
    CaptureSession *session() override { return &capture; }

    QList<CameraDevice> listed;
    std::optional<CameraDevice> systemDefault;
    std::optional<QString> failure;
    QStringList configured;
    int stops = 0;
    CaptureSession capture;
};

// Answers each analysed frame with the next scripted list of detections.
class ScriptedDetector : public BarcodeDetector
{
public:
    // A lock guards the script and the records, because frames may be analysed off the test thread
    // while the test reads these fields.
    QList<DetectedBarcode> detect(const QImage &, const QList<BarcodeSymbology> &symbologies) const override
    {
        std::lock_guard guard(lock);
        lastSymbologies = symbologies;
        ++calls;
        // Once the script is used up, every further frame finds nothing.
        if (script.empty())
            return {};
        QList<DetectedBarcode> next = script.front();
        script.pop_front();
        return next;
    }

    mutable std::mutex lock;
    // Mutable because detect is const; one list is consumed per call.
    mutable std::deque<QList<DetectedBarcode>> script;
    mutable QList<BarcodeSymbology> lastSymbologies;
    mutable int calls = 0;
};

struct Rig {
    // A non-owning pointer to the backend, which the scanner owns after the move below.
    FakeCameras *cameras = nullptr;
    std::shared_ptr<ScriptedDetector> detector = std::make_shared<ScriptedDetector>();
    // The scanner reads time only through the lambda below, so the test sets frame timing exactly.
    std::chrono::steady_clock::time_point now{};
    std::unique_ptr<BarcodeScanner> scanner;
    QStringList detected;

    // The default is one camera, "cam-1", with no system default.
    explicit Rig(QList<CameraDevice> devices = {{u"cam-1"_s, u"Built-in"_s}},
                 std::optional<CameraDevice> systemDefault = std::nullopt)
    {
        auto backend = std::make_unique<FakeCameras>();
        backend->listed = devices;
        backend->systemDefault = systemDefault;
        // Taken before the move, while `backend` still holds the object.
        cameras = backend.get();
        // The clock and callback lambdas capture `this`, so a Rig must stay where it was built.
        scanner = std::make_unique<BarcodeScanner>(std::move(backend), detector, [this] { return now; });
        scanner->setOnDetect([this](const QString &code) { detected.append(code); });
    }

    // One frame 0.2 s after the previous one, analysed with the next scripted detections.
    void frame(QList<DetectedBarcode> detections)
    {
        // Queued before the frame is processed, so these are exactly the detections this frame
        // gets.
        detector->script.push_back(std::move(detections));
        now += 200ms;
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::gray);
        scanner->processFrame(test::videoFrame(image));
        // Lets calls queued back to this thread run, so a report is in `detected` before the next
        // check.
        QCoreApplication::processEvents();
    }
};

// One detection with the given payload and confidence; symbology and box are left at their
// defaults.
QList<DetectedBarcode> code(const char *payload, double confidence = 1.0)
{
    return {{QString::fromLatin1(payload), confidence}};
}

} // namespace

TEST(BarcodeScanner, LivePayloadValidity)
{
    // With no symbology given, validity rests on the digits alone.
    const std::optional<BarcodeSymbology> unknown;
    const struct {
        const char *payload;
        std::optional<BarcodeSymbology> symbology;
        bool valid;
    } cases[] = {
        // 0 and seven digits: a UPC-E code, its check digit not retested.
        {"01234567", unknown, true},
        {"96385074", unknown, true},       // EAN-8 with a correct check digit
        {"96385075", unknown, false},      // EAN-8 with a wrong one
        {"036000291452", unknown, true},   // UPC-A
        {"4006381333931", unknown, true},  // EAN-13
        {"4006381333932", unknown, false},
        {"0123456789", unknown, false},    // 10 digits
        {"0123456A", unknown, false},      // a letter
        {"", unknown, false},
        // A number system 1 UPC-E code fails the EAN-8 check; the decoder verified its own.
        {"16543214", BarcodeSymbology::upce, true},
        {"16543214", unknown, false},
        {"16543214", BarcodeSymbology::ean8, false},
        {"1654321A", BarcodeSymbology::upce, false},
        {"165432", BarcodeSymbology::upce, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.payload);
        // Eight digits starting with 0 pass as UPC-E without a check. Other 8, 12 or 13 digit
        // payloads need a correct check digit; letters or other lengths fail.
        EXPECT_EQ(BarcodeScanner::isValidLivePayload(QString::fromLatin1(c.payload), c.symbology),
                  c.valid);
    }
}

TEST(BarcodeScanner, SymbologyLists)
{
    // Live scanning reads exactly EAN-13, EAN-8 and UPC-E, in that order.
    EXPECT_EQ(BarcodeScanner::liveSymbologies(),
              (QList<BarcodeSymbology>{BarcodeSymbology::ean13, BarcodeSymbology::ean8, BarcodeSymbology::upce}));
    EXPECT_EQ(BarcodeScanner::imageSymbologies().size(), 7);
    // The image list has seven entries and begins with the live three in the same order.
    EXPECT_EQ(BarcodeScanner::imageSymbologies().mid(0, 3), BarcodeScanner::liveSymbologies());
}

TEST(BarcodeScanner, StartChoosesTheRequestedThenActiveThenDefaultThenFirstCamera)
{
    const CameraDevice first{u"first"_s, u"USB"_s};
    const CameraDevice second{u"second"_s, u"HD"_s};
    {
        Rig rig({first, second}, second);
        EXPECT_EQ(rig.scanner->devices(), (QList<CameraDevice>{first, second}));
        // A listed id is used as asked.
        rig.scanner->start(u"first"_s);
        EXPECT_EQ(rig.scanner->activeDeviceID(), u"first"_s);
        // An unknown id falls back to the active camera.
        rig.scanner->start(u"gone"_s);
        EXPECT_EQ(rig.scanner->activeDeviceID(), u"first"_s);
        // Both starts configured "first": the fallback configures the active camera again.
        EXPECT_EQ(rig.cameras->configured, (QStringList{u"first"_s, u"first"_s}));
        EXPECT_TRUE(rig.scanner->isRunning());
        EXPECT_EQ(rig.scanner->errorMessage(), std::nullopt);
    }
    {
        // A fresh rig has no active camera, so an unknown id falls back to the system default.
        Rig rig({first, second}, second);
        rig.scanner->start(u"gone"_s);
        EXPECT_EQ(rig.scanner->activeDeviceID(), u"second"_s); // the system default
    }
    {
        Rig rig({first, second});
        rig.scanner->start();
        EXPECT_EQ(rig.scanner->activeDeviceID(), u"first"_s); // the first listed
    }
}

TEST(BarcodeScanner, StartFailures)
{
    {
        // With no camera listed, start reports the error without configuring anything or emitting
        // runningChanged.
        Rig rig(QList<CameraDevice>{});
        QSignalSpy running(rig.scanner.get(), &BarcodeScanner::runningChanged);
        rig.scanner->start();
        EXPECT_EQ(rig.scanner->errorMessage(), u"No camera found."_s);
        EXPECT_FALSE(rig.scanner->isRunning());
        EXPECT_EQ(running.count(), 0);
        EXPECT_TRUE(rig.cameras->configured.isEmpty());
    }
    {
        Rig rig;
        // A configure failure leaves the scanner stopped, but the chosen camera stays active.
        rig.cameras->failure = kCannotUseDeviceMessage;
        rig.scanner->start();
        EXPECT_EQ(rig.scanner->errorMessage(),
                  u"This camera can't be used right now. It may be in use by another app."_s);
        EXPECT_FALSE(rig.scanner->isRunning());
        EXPECT_EQ(rig.scanner->activeDeviceID(), u"cam-1"_s);
        // A later successful start clears the message.
        rig.cameras->failure.reset();
        rig.scanner->start();
        EXPECT_EQ(rig.scanner->errorMessage(), std::nullopt);
        EXPECT_TRUE(rig.scanner->isRunning());
    }
    {
        // A camera failing while it runs shows the same message and stops.
        Rig rig;
        rig.scanner->start();
        // A failure emitted by the running session stops the scanner and shows the emitted
        // message.
        emit rig.cameras->capture.failed(kCannotUseDeviceMessage);
        EXPECT_EQ(rig.scanner->errorMessage(), kCannotUseDeviceMessage);
        EXPECT_FALSE(rig.scanner->isRunning());
    }
}

TEST(BarcodeScanner, ConfirmedCodeReachesTheOwnerOnceOnTheGuiThread)
{
    Rig rig;
    rig.scanner->start();
    Qt::HANDLE callbackThread = nullptr;
    rig.scanner->setOnDetect([&](const QString &c) {
        callbackThread = QThread::currentThreadId();
        rig.detected.append(c);
    });
    // A single sighting is not reported; the same payload must be seen again on a later frame.
    rig.frame(code("4006381333931"));
    EXPECT_TRUE(rig.detected.isEmpty());
    // The first valid payload counts; confidence 0.5 itself is dropped.
    rig.frame({{u"4006381333932"_s, 1.0}, {u"96385074"_s, 0.5}, {u"4006381333931"_s, 0.9}});
    ASSERT_EQ(rig.detected, QStringList{u"4006381333931"_s});
    EXPECT_EQ(rig.scanner->detectedCode(), u"4006381333931"_s);
    // The callback ran on the test thread, even though analysis may run elsewhere.
    EXPECT_EQ(callbackThread, QThread::currentThreadId());
    EXPECT_EQ(rig.detector->lastSymbologies, BarcodeScanner::liveSymbologies());

    // No frame is analysed after a report, until resume().
    const int calls = rig.detector->calls;
    rig.frame(code("96385074"));
    rig.frame(code("96385074"));
    EXPECT_EQ(rig.detector->calls, calls);
    // Drops the two lists that were queued but never consumed, so the frames after resume get
    // their own.
    rig.detector->script.clear();

    rig.scanner->resume();
    // resume() clears the shown code and restarts analysis.
    EXPECT_EQ(rig.scanner->detectedCode(), std::nullopt);
    rig.frame(code("4006381333931"));
    rig.frame(code("4006381333931"));
    // The same code can be reported again after resume, once it is again seen on two frames.
    EXPECT_EQ(rig.detected, (QStringList{u"4006381333931"_s, u"4006381333931"_s}));
}

TEST(BarcodeScanner, ReportWhileACodeIsShownIsDropped)
{
    Rig rig;
    rig.scanner->start();
    // While a code is shown, a newly confirmed code is neither reported nor replaces it.
    rig.scanner->setDetectedCode(u"96385074"_s);
    rig.frame(code("4006381333931"));
    rig.frame(code("4006381333931"));
    EXPECT_TRUE(rig.detected.isEmpty());
    EXPECT_EQ(rig.scanner->detectedCode(), u"96385074"_s);
}

TEST(BarcodeScanner, ReadsBarcodesOffStopsAnalysisButFramesStillServeRequests)
{
    Rig rig;
    rig.scanner->start();
    // Analysis is off, but frames still answer capture requests.
    rig.scanner->setReadsBarcodes(false);
    QImage captured;
    bool answered = false;
    // The scanner is passed as context. The answer arrives through the event loop, hence the wait
    // below.
    rig.scanner->captureFrame(rig.scanner.get(), [&](const QImage &image) {
        answered = true;
        captured = image;
    });
    rig.frame(code("4006381333931"));
    rig.frame(code("4006381333931"));
    EXPECT_EQ(rig.detector->calls, 0);
    EXPECT_TRUE(rig.detected.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }));
    EXPECT_EQ(captured.size(), QSize(8, 8));
}

TEST(BarcodeScanner, CaptureFrameAnswers)
{
    Rig rig;
    // Not running: none at once.
    bool answered = false;
    QImage image(1, 1, QImage::Format_RGB32);
    rig.scanner->captureFrame(rig.scanner.get(), [&](const QImage &i) {
        answered = true;
        image = i;
    });
    // Without a running camera the request is answered at once with a null image.
    EXPECT_TRUE(answered);
    EXPECT_TRUE(image.isNull());

    // Of two requests before any frame, the first gets none as soon as the second is made;
    // without frames the second ends at the time-out.
    rig.scanner->start();
    int firstAnswers = 0;
    int secondAnswers = 0;
    rig.scanner->captureFrame(rig.scanner.get(), [&](const QImage &i) {
        ++firstAnswers;
        EXPECT_TRUE(i.isNull());
    });
    // A second request answers the first with a null image; only the newest one waits for a frame.
    rig.scanner->captureFrame(rig.scanner.get(), [&](const QImage &i) {
        ++secondAnswers;
        EXPECT_TRUE(i.isNull());
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return firstAnswers == 1; }));
    EXPECT_EQ(secondAnswers, 0);
    // The time-out plus 2 s of slack for event delivery.
    EXPECT_TRUE(QTest::qWaitFor([&] { return secondAnswers == 1; },
                                BarcodeScanner::kCaptureTimeoutMs + 2000));
    // A short extra wait checks that the first request is not answered a second time.
    QTest::qWait(50);
    EXPECT_EQ(firstAnswers, 1);
}

TEST(BarcodeScanner, StopLeavesDetectionAlone)
{
    Rig rig;
    rig.scanner->start();
    rig.frame(code("4006381333931"));
    // Stopping calls the backend's stop once but does not reset detection.
    rig.scanner->stop();
    EXPECT_FALSE(rig.scanner->isRunning());
    EXPECT_EQ(rig.cameras->stops, 1);
    // This frame still confirms the code seen before stop, so it is reported.
    rig.frame(code("4006381333931"));
    EXPECT_EQ(rig.detected, QStringList{u"4006381333931"_s});
}

TEST(BarcodeScanner, LiveDecoderConfirmsARealCodeFromCameraFrames)
{
    auto backend = std::make_unique<FakeCameras>();
    backend->listed = {{u"cam"_s, u"cam"_s}};
    FakeCameras *cameras = backend.get();
    // No clock is injected, so the scanner uses its own clock with the live detector.
    BarcodeScanner scanner(std::move(backend), BarcodeScanner::makeLiveDetector());
    QStringList detected;
    scanner.setOnDetect([&](const QString &c) { detected.append(c); });
    scanner.start();

    // A UPC-A sleeve code as a 1280x720 webcam sees it, delivered through the capture session.
    QImage scene = test::photoBackground(1280, 720);
    test::place(scene, test::barcodeSymbol(ZXing::BarcodeFormat::UPCA, "036000291452", 3), {640, 360}, 8);
    test::blurAndNoise(scene, 0.8, 6);
    // Frames keep coming, as from a camera: one that arrives while the worker is busy is dropped.
    auto stream = [&](const QVideoFrame &frame, qsizetype codes) {
        return QTest::qWaitFor(
            [&] {
                cameras->capture.publish(frame);
                QTest::qWait(120);
                return detected.size() >= codes;
            },
            10000);
    };
    ASSERT_TRUE(stream(test::videoFrame(scene), 1));
    // UPC-A is reported in its 13-digit form with a leading 0.
    EXPECT_EQ(detected, QStringList{u"0036000291452"_s});

    // A number system 1 UPC-E code, whose check digit only the decoder can verify.
    scanner.resume();
    QImage upce = test::photoBackground(1280, 720);
    test::place(upce, test::barcodeSymbol(ZXing::BarcodeFormat::UPCE, "16543214", 4), {640, 360},
                -6);
    test::blurAndNoise(upce, 0.8, 6);
    ASSERT_TRUE(stream(test::videoFrame(upce), 2));
    EXPECT_EQ(detected, (QStringList{u"0036000291452"_s, u"16543214"_s}));
}

TEST(BarcodeScanner, FrameLuminanceOfPlanarFrames)
{
    // NV12 keeps luminance in plane 0, one byte per pixel for the full 4x2 frame.
    QVideoFrame frame(QVideoFrameFormat(QSize(4, 2), QVideoFrameFormat::Format_NV12));
    ASSERT_TRUE(frame.map(QVideoFrame::WriteOnly));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            frame.bits(0)[y * frame.bytesPerLine(0) + x] = static_cast<uchar>(10 * (y * 4 + x));
    frame.unmap();
    const QImage luma = frameLuminance(frame);
    ASSERT_EQ(luma.size(), QSize(4, 2));
    EXPECT_EQ(luma.format(), QImage::Format_Grayscale8);
    // Pixel (3, 1) is index 1 * 4 + 3 = 7, written as 10 * 7 = 70.
    EXPECT_EQ(luma.pixelColor(3, 1).red(), 70);
}

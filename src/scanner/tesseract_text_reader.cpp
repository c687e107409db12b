#include "scanner/text_reader.h"

#include <QCoreApplication>

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <leptonica/allheaders.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <vector>

namespace vorla {

namespace {

// Pixels that differ from all four neighbours once the picture is cut at its Otsu level, per
// million: print leaves at most a few hundred (along fine detail and compression edges), sensor
// noise in a dim room or around glare tens of thousands. The engine takes each speck for ink,
// strings them into hundreds of lines of nothing and reads every one, and its paragraph pass
// walks the lines once per line.
constexpr double kNoiseSpecks = 10'000;
// The softening of a noisy picture once halved, in its pixels.
constexpr double kSoftening = 1.0;
// A reading's deadline: far beyond what print takes (under a second a megapixel on a busy
// machine), so only a picture the noise rule lets through can reach it.
constexpr int kDeadlineBase = 3000;
constexpr int kDeadlinePerMegapixel = 3000;

// The share of specks in a grey picture, per million pixels.
double specksPerMillion(const QImage &gray)
{
    if (gray.width() < 3 || gray.height() < 3)
        return 0;
    const cv::Mat source(gray.height(), gray.width(), CV_8UC1,
        const_cast<uchar *>(gray.constBits()), static_cast<size_t>(gray.bytesPerLine()));
    cv::Mat cut;
    cv::threshold(source, cut, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    qint64 specks = 0;
    for (int y = 1; y + 1 < cut.rows; ++y) {
        const uchar *above = cut.ptr<uchar>(y - 1);
        const uchar *row = cut.ptr<uchar>(y);
        const uchar *below = cut.ptr<uchar>(y + 1);
        for (int x = 1; x + 1 < cut.cols; ++x) {
            const uchar v = row[x];
            specks += (above[x] != v) & (below[x] != v) & (row[x - 1] != v) & (row[x + 1] != v);
        }
    }
    return 1e6 * double(specks) / (double(gray.width()) * gray.height());
}

// Half the size, each pixel the mean of four, then softened: specks average out and the
// strokes of print that is worth reading stay.
QImage quietened(const QImage &gray)
{
    const cv::Mat source(gray.height(), gray.width(), CV_8UC1,
        const_cast<uchar *>(gray.constBits()), static_cast<size_t>(gray.bytesPerLine()));
    cv::Mat half;
    cv::resize(source, half, cv::Size(), 0.5, 0.5, cv::INTER_AREA);
    QImage result(half.cols, half.rows, QImage::Format_Grayscale8);
    cv::Mat target(result.height(), result.width(), CV_8UC1, result.bits(),
        static_cast<size_t>(result.bytesPerLine()));
    cv::GaussianBlur(half, target, cv::Size(0, 0), kSoftening);
    return result;
}

// Tesseract parallelises inside one reading with OpenMP, whose threads spin while they wait.
// Readings here run side by side on threads of their own, so those inner threads only
// oversubscribe the machine: on a busy one a reading then takes a hundred times longer. One
// level of parallelism is kept, ours. The limit belongs to each calling thread; libgomp is
// already loaded with Tesseract.
void keepReadingSingleThreaded()
{
    using SetLevels = void (*)(int);
    static const auto set
        = reinterpret_cast<SetLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
    thread_local bool done = false;
    if (set && !done)
        set(0);
    done = true;
}

// Engines are costly to start (the model is loaded per engine) and not thread-safe: each
// reading borrows one for its thread and gives it back.
class EnginePool
{
public:
    static constexpr size_t kMaxIdle = 4;

    struct Returner
    {
        EnginePool *pool;
        void operator()(tesseract::TessBaseAPI *engine) const { pool->giveBack(engine); }
    };
    using Engine = std::unique_ptr<tesseract::TessBaseAPI, Returner>;

    ~EnginePool() { close(); }

    // Ends the idle engines and every engine given back from now on, and starts no more.
    // Tesseract keeps caches in statics of its own that are destroyed before ours, so this
    // must run while the application still exists.
    void close()
    {
        std::vector<tesseract::TessBaseAPI *> idle;
        {
            std::lock_guard guard(m_lock);
            m_closed = true;
            idle.swap(m_idle);
        }
        for (tesseract::TessBaseAPI *engine : idle) {
            engine->End();
            delete engine;
        }
    }

    // Empty when the engine cannot start (no language data) or the pool is closed.
    Engine borrow()
    {
        {
            std::lock_guard guard(m_lock);
            if (m_closed)
                return Engine(nullptr, Returner { this });
            if (!m_idle.empty()) {
                tesseract::TessBaseAPI *engine = m_idle.back();
                m_idle.pop_back();
                return Engine(engine, Returner { this });
            }
        }
        // Leptonica reports odd boxes of a page on standard error, which diagnostic output keeps
        // clean; its messages mean nothing to a collector.
        static std::once_flag quiet;
        std::call_once(quiet, [] { setMsgSeverity(L_SEVERITY_NONE); });
        auto engine = std::make_unique<tesseract::TessBaseAPI>();
        // No dictionaries: catalog numbers are no words, and loading them dominates start-up.
        const std::vector<std::string> names = { "load_system_dawg", "load_freq_dawg",
            "load_punc_dawg", "load_number_dawg", "load_unambig_dawg", "load_bigram_dawg",
            "debug_file", "user_defined_dpi", "paragraph_text_based" };
        const std::vector<std::string> values
            = { "0", "0", "0", "0", "0", "0", "/dev/null", "300", "0" };
        if (engine->Init(
                nullptr, "eng", tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false)
            != 0)
            return Engine(nullptr, Returner { this });
        return Engine(engine.release(), Returner { this });
    }

    size_t idle()
    {
        std::lock_guard guard(m_lock);
        return m_idle.size();
    }

private:
    void giveBack(tesseract::TessBaseAPI *engine)
    {
        engine->Clear();
        {
            std::lock_guard guard(m_lock);
            if (!m_closed && m_idle.size() < kMaxIdle) {
                m_idle.push_back(engine);
                return;
            }
        }
        engine->End();
        delete engine;
    }

    std::mutex m_lock;
    std::vector<tesseract::TessBaseAPI *> m_idle;
    bool m_closed = false;
};

class TesseractTextReader final : public TextReader
{
public:
    QList<TextObservation> read(const QImage &image, double minimumTextHeight) const override
    {
        return read(image, minimumTextHeight, Segmentation::sparse, std::stop_token());
    }

    QList<TextObservation> read(
        const QImage &image, double minimumTextHeight, Segmentation segmentation) const override
    {
        return read(image, minimumTextHeight, segmentation, std::stop_token());
    }

    QList<TextObservation> read(
        const QImage &image, double minimumTextHeight, std::stop_token stop) const override
    {
        return read(image, minimumTextHeight, Segmentation::sparse, std::move(stop));
    }

    QList<TextObservation> read(const QImage &image, double minimumTextHeight,
        Segmentation segmentation, std::stop_token stop) const override
    {
        return reading(image, minimumTextHeight, segmentation, std::move(stop)).lines;
    }

    TextReading reading(const QImage &image, double minimumTextHeight, Segmentation segmentation,
        std::stop_token stop) const override
    {
        TextReading result;
        QList<TextObservation> &lines = result.lines;
        if (stop.stop_requested())
            return result;
        if (image.isNull() || image.width() < 3 || image.height() < 3)
            return result;
        QImage gray = image.format() == QImage::Format_Grayscale8
            ? image
            : image.convertToFormat(QImage::Format_Grayscale8);
        if (specksPerMillion(gray) > kNoiseSpecks) {
            gray = quietened(gray);
            result.end = ReadingEnd::smoothed;
        }
        keepReadingSingleThreaded();
        EnginePool::Engine engine = m_pool.borrow();
        if (!engine)
            return result;
        engine->SetPageSegMode(segmentation == Segmentation::automatic ? tesseract::PSM_AUTO
                                                                       : tesseract::PSM_SPARSE_TEXT);
        engine->SetImage(gray.constBits(), gray.width(), gray.height(), 1, gray.bytesPerLine());
        engine->SetSourceResolution(300);
        // The engine asks before each word whether to go on: a stop ends the reading there,
        // with no lines; the deadline too, keeping the lines read until then. The layout
        // analysis before the words cannot be stopped.
        tesseract::ETEXT_DESC monitor;
        monitor.cancel_this = &stop;
        monitor.cancel = [](void *token, int) {
            return static_cast<const std::stop_token *>(token)->stop_requested();
        };
        const double megapixels = double(gray.width()) * gray.height() / 1e6;
        monitor.set_deadline_msecs(kDeadlineBase + int(kDeadlinePerMegapixel * megapixels));
        const bool whole = engine->Recognize(&monitor) == 0;
        if (stop.stop_requested())
            return result;
        if (!whole) {
            if (!monitor.deadline_exceeded())
                return result;
            result.end = ReadingEnd::deadline;
        }
        const int minimumHeight = static_cast<int>(minimumTextHeight * gray.height());
        std::unique_ptr<tesseract::ResultIterator> it(engine->GetIterator());
        if (!it)
            return result;
        do {
            int left = 0, top = 0, right = 0, bottom = 0;
            if (!it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
                continue;
            if (bottom - top < minimumHeight)
                continue;
            std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            // Words the deadline left unread have no text.
            if (!text || text[0] == '\0')
                continue;
            const QRectF box(double(left) / gray.width(), double(top) / gray.height(),
                double(right - left) / gray.width(), double(bottom - top) / gray.height());
            lines.append({ QString::fromUtf8(text.get()),
                confidenceFromTesseract(it->Confidence(tesseract::RIL_TEXTLINE)), box });
        } while (it->Next(tesseract::RIL_TEXTLINE));
        return result;
    }

    // Starting an engine costs more than a reading: until the warm-up (or earlier readings)
    // started several, the orientations share one engine in turn.
    int parallelism() const override { return std::max<int>(1, static_cast<int>(m_pool.idle())); }

    void close() const { m_pool.close(); }

private:
    mutable EnginePool m_pool;
};

} // namespace

double confidenceFromTesseract(float confidence)
{
    // Calibrated on generated spines read both ways (the table in the recognizer's tests):
    // print read upside down scores up to about 74, print read right way up 85 and more. The
    // boxes' filter of 0.4 falls between them at 80, with the scale kept linear on each side.
    constexpr double kNoise = 60.0;
    constexpr double kWrongWay = 80.0;
    constexpr double kCertain = 100.0;
    constexpr double kFilter = 0.4;
    const double mapped = confidence < kWrongWay
        ? kFilter * (confidence - kNoise) / (kWrongWay - kNoise)
        : kFilter + (1 - kFilter) * (confidence - kWrongWay) / (kCertain - kWrongWay);
    return std::clamp(mapped, 0.0, 1.0);
}

std::shared_ptr<const TextReader> tesseractTextReader()
{
    static const std::shared_ptr<const TesseractTextReader> reader = [] {
        auto made = std::make_shared<TesseractTextReader>();
        // Readings still running then end their engines when they give them back.
        qAddPostRoutine([] { reader->close(); });
        return made;
    }();
    return reader;
}

} // namespace vorla

// Stopping a photo analysis promptly: the stop is checked between spine bands and between
// cover regions, and a reading under way is handed the stop, which Tesseract's own cancel
// callback honours within the reading. A reading of noise is bounded by the picture itself.
#include "scanner/photo_analyzer.h"

#include "core/error.h"
#include "photo_fixtures.h"
#include "scanner/text_reader.h"
#include "scripted_rectangles.h"

#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include <time.h>

using namespace vorla;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test::region;
using test::ScriptedRectangles;

namespace {

// Readings are told apart as the photo analyzer makes them: the whole photo turned a quarter
// clockwise (a dark marker pixel then stands in the top-right corner), another turn of it, a
// band cut out of it, or a cover. `onBand` and `onCover` run at each such reading.
class CountingReader : public TextReader
{
public:
    QList<TextObservation> read(const QImage &image, double minimumTextHeight) const override
    {
        if (minimumTextHeight > 0.015) {
            ++covers;
            if (onCover)
                onCover();
            return {};
        }
        if (image.size() != photoSize.transposed()) {
            ++bands;
            if (onBand)
                onBand();
            return {};
        }
        const bool clockwise = qGray(image.pixel(image.width() - 1, 0)) < 128;
        return clockwise ? spines : QList<TextObservation>();
    }

    QSize photoSize;
    QList<TextObservation> spines;
    std::function<void()> onBand;
    std::function<void()> onCover;
    mutable std::atomic<int> bands = 0;
    mutable std::atomic<int> covers = 0;
};

QImage markedPhoto(QSize size)
{
    QImage photo(size, QImage::Format_RGB32);
    photo.fill(Qt::white);
    photo.setPixel(0, 0, qRgb(0, 0, 0));
    return photo;
}

// A reading that waits until the stop it is handed is requested, or, read without a stop,
// until the time limit: a reading the engine cannot stop half-way.
class WaitingReader : public TextReader
{
public:
    QList<TextObservation> read(const QImage &image, double minimumTextHeight) const override
    {
        return read(image, minimumTextHeight, std::stop_token());
    }
    QList<TextObservation> read(const QImage &, double, std::stop_token stop) const override
    {
        std::unique_lock lock(m_mutex);
        ++m_reading;
        m_started.notify_all();
        // Never longer than the limit, so a failing test does not hang.
        std::condition_variable_any().wait_for(lock, stop, 20s, [] { return false; });
        if (!stop.stop_requested())
            ++m_unstopped;
        return {};
    }

    bool waitUntilReading() const
    {
        std::unique_lock lock(m_mutex);
        return m_started.wait_for(lock, 10s, [this] { return m_reading > 0; });
    }
    int unstopped() const
    {
        std::lock_guard lock(m_mutex);
        return m_unstopped;
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_started;
    mutable int m_reading = 0;
    mutable int m_unstopped = 0;
};

} // namespace

TEST(PhotoAnalysisStop, AStopBetweenSpineBandsReadsNoFurtherBand)
{
    const QSize size(400, 300);
    auto reader = std::make_shared<CountingReader>();
    reader->photoSize = size;
    // Two spines at x 0.3 and 0.6 of the photo leave three bands to read again.
    reader->spines = { { u"SPINE TEXT"_s, 0.9, QRectF(0.2, 0.3, 0.6, 0.05) },
        { u"SPINE TEXT"_s, 0.9, QRectF(0.2, 0.6, 0.6, 0.05) } };
    const PhotoAnalyzer::Engines engines { reader, nullptr, nullptr };

    // Unstopped: three bands, each read four times (two turns, two renderings of the print).
    EXPECT_EQ(PhotoAnalyzer::analyze(markedPhoto(size), PhotoLayout::spines, engines).size(), 2);
    EXPECT_EQ(reader->bands, 12);

    // Stopped while the first band is read: its four readings end, no other band is read.
    reader->bands = 0;
    std::stop_source stop;
    reader->onBand = [&stop] { stop.request_stop(); };
    EXPECT_THROW(
        PhotoAnalyzer::analyze(markedPhoto(size), PhotoLayout::spines, engines, stop.get_token()),
        CancelledError);
    EXPECT_EQ(reader->bands, 4);
}

TEST(PhotoAnalysisStop, AStopBetweenCoverRegionsReadsNoFurtherCover)
{
    const QSize size(600, 400);
    auto reader = std::make_shared<CountingReader>();
    reader->photoSize = size;
    auto rectangles = std::make_shared<ScriptedRectangles>();
    for (int i = 0; i < 6; ++i)
        rectangles->regions.append(region(0.02 + 0.16 * i, 0.3, 0.14, 0.4));
    const PhotoAnalyzer::Engines engines { reader, nullptr, rectangles };

    // Each cover reads as nothing, so is read in all four turns.
    PhotoAnalyzer::analyze(markedPhoto(size), PhotoLayout::covers, engines);
    EXPECT_EQ(reader->covers, 6 * 4);

    // Covers are read two at a time: a stop during the first two reads no other, and what was
    // read is no result.
    reader->covers = 0;
    std::stop_source stop;
    reader->onCover = [&stop] { stop.request_stop(); };
    EXPECT_THROW(
        PhotoAnalyzer::analyze(markedPhoto(size), PhotoLayout::covers, engines, stop.get_token()),
        CancelledError);
    EXPECT_EQ(reader->covers, 2);
}

TEST(PhotoAnalysisStop, AReadingUnderWayIsHandedTheStop)
{
    for (PhotoLayout layout : allPhotoLayouts()) {
        SCOPED_TRACE(rawValue(layout).toStdString());
        auto reader = std::make_shared<WaitingReader>();
        const PhotoAnalyzer::Engines engines { reader, nullptr, nullptr };
        std::stop_source stop;
        auto analysis = std::async(std::launch::async, [&] {
            return PhotoAnalyzer::analyze(
                markedPhoto(QSize(400, 300)), layout, engines, stop.get_token());
        });
        ASSERT_TRUE(reader->waitUntilReading());
        stop.request_stop();
        // Every reading of the analysis ends with the stop, long before its time limit.
        ASSERT_EQ(analysis.wait_for(10s), std::future_status::ready);
        EXPECT_THROW(analysis.get(), CancelledError);
        EXPECT_EQ(reader->unstopped(), 0);
    }
}

namespace {

// A page of many lines of print: a reading of it takes a while.
QImage pageOfPrint()
{
    QImage page(1700, 1560, QImage::Format_Grayscale8);
    page.fill(Qt::white);
    QPainter painter(&page);
    QFont font(u"DejaVu Sans"_s);
    font.setPixelSize(26);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QStringList words = { u"Northbound"_s, u"Lanterns"_s, u"Harbour"_s, u"Gulls"_s,
        u"Ferries"_s, u"Meridian"_s, u"Tides"_s, u"Velvet"_s, u"Morning"_s, u"Voyagers"_s };
    for (int line = 0; line < 40; ++line) {
        QString text;
        for (int word = 0; word < 9; ++word)
            text += words[(line * 7 + word * 3) % words.size()] + u' ';
        painter.drawText(60, 60 + line * 35, text + QString::number(1000 + line * 37));
    }
    return page;
}

} // namespace

TEST(TesseractTextReader, AStopEndsAReadingUnderWay)
{
    const std::shared_ptr<const TextReader> reader = tesseractTextReader();
    const QImage page = pageOfPrint();
    // Work is counted in the processor time the process spends, which a busy machine does
    // not stretch as it stretches the clock on the wall. A reading runs on its caller's
    // thread alone, and nothing else in this process works meanwhile.
    const auto processorTime = [] {
        timespec now {};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    };
    // The first reading starts an engine; the second is the whole reading compared with.
    EXPECT_GT(reader->read(page, 0).size(), 20);
    const auto wholeStart = processorTime();
    EXPECT_GT(reader->read(page, 0).size(), 20);
    const auto whole = processorTime() - wholeStart;

    // A stop already requested reads nothing.
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_TRUE(reader->read(page, 0, stopped.get_token()).isEmpty());

    // A stop requested a tenth of the way through ends the reading there: the engine asks
    // before every word, and what it read is no result.
    std::stop_source stop;
    const auto cutStart = processorTime();
    auto reading
        = std::async(std::launch::async, [&] { return reader->read(page, 0, stop.get_token()); });
    while (processorTime() - cutStart < whole / 10
        && reading.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) { }
    stop.request_stop();
    const QList<TextObservation> cut = reading.get();
    const auto spent = processorTime() - cutStart;
    EXPECT_TRUE(cut.isEmpty());
    EXPECT_LT(spent, whole / 2)
        << "whole reading " << std::chrono::duration_cast<std::chrono::milliseconds>(whole).count()
        << " ms, stopped after "
        << std::chrono::duration_cast<std::chrono::milliseconds>(spent).count() << " ms";
}

TEST(TesseractTextReader, AReadingOfNoiseIsBoundedByThePicture)
{
    // A glossy sleeve under a lamp in a dim room: the engine took the specks of noise for
    // hundreds of lines and read every one, a minute and more a photo. Halved and softened the
    // picture shows its print alone. Clean print, and glare without noise, are read as they are.
    const struct
    {
        const char *name;
        QImage picture;
        ReadingEnd end;
        QString found;
    } cases[] = {
        { "clean sleeve", test::glossySleevePhoto(800, 600, false, 5), ReadingEnd::whole,
            u"Green Meadow"_s },
        { "glare", test::glossySleevePhoto(800, 600, true, 5), ReadingEnd::whole,
            u"Green Meadow"_s },
        { "glare in a dim room", test::glossySleevePhoto(800, 600, true, 40, 0.6, 23),
            ReadingEnd::smoothed, u"Green Meadow"_s },
        { "a dim room", test::glossySleevePhoto(600, 800, false, 60, 0.45), ReadingEnd::smoothed,
            u"Green Meadow"_s },
    };
    const std::shared_ptr<const TextReader> reader = tesseractTextReader();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TextReading reading = reader->reading(c.picture, 0, Segmentation::sparse, {});
        EXPECT_EQ(reading.end, c.end);
        QStringList lines;
        for (const TextObservation &line : reading.lines)
            lines.append(line.text);
        EXPECT_TRUE(lines.join(u' ').contains(c.found)) << lines.join(u" | "_s).toStdString();
    }
}

// Reading lines of text from pixels, behind a small interface so the recognizer's rules can be
// tested with scripted readings (a given confidence, a given text) that no OCR engine produces.
#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <memory>
#include <stop_token>

namespace vorla {

struct TextObservation {
    QString text;
    // 0 to 1.
    double confidence = 0;
    // Where the line stands, as fractions of the image's width and height from its top-left
    // corner; empty when the reader cannot tell.
    QRectF box = QRectF();

    bool operator==(const TextObservation &) const = default;
};

// How a reading ended: read to its end; read halved and softened, the specks of sensor noise
// averaged out; or cut short by its own deadline, with the lines read until then.
enum class ReadingEnd { whole, smoothed, deadline };

struct TextReading
{
    QList<TextObservation> lines;
    ReadingEnd end = ReadingEnd::whole;
};

// How the reader finds the lines on a page: scattered lines anywhere (the usual way, best for
// shelves and covers), or a page laid out in blocks, which finds lines the first misses
// beside print of another contrast.
enum class Segmentation { sparse, automatic };

class TextReader
{
public:
    virtual ~TextReader() = default;
    // Thread-safe. The lines of an image whose text runs upright, in reading order, leaving out
    // lines shorter than `minimumTextHeight` (a fraction of the image height). Failures give
    // no lines.
    virtual QList<TextObservation> read(const QImage &image, double minimumTextHeight) const = 0;
    // The same with the lines found the given way. A reader with one way of finding lines
    // reads sparsely and has nothing more to offer the other way.
    virtual QList<TextObservation> read(
        const QImage &image, double minimumTextHeight, Segmentation segmentation) const
    {
        if (segmentation == Segmentation::sparse)
            return read(image, minimumTextHeight);
        return {};
    }
    // The same, given up once `stop` is requested: a reader that can stop inside a reading
    // then ends early with no lines; one that cannot (this default) reads to the end.
    virtual QList<TextObservation> read(
        const QImage &image, double minimumTextHeight, std::stop_token /*stop*/) const
    {
        return read(image, minimumTextHeight);
    }
    // Both: the lines found the given way, given up once `stop` is requested.
    virtual QList<TextObservation> read(const QImage &image, double minimumTextHeight,
        Segmentation segmentation, std::stop_token stop) const
    {
        if (segmentation == Segmentation::sparse)
            return read(image, minimumTextHeight, std::move(stop));
        return read(image, minimumTextHeight, segmentation);
    }
    // The lines found the given way and how the reading ended. A reader without bounds of its
    // own reads to the end.
    virtual TextReading reading(const QImage &image, double minimumTextHeight,
        Segmentation segmentation, std::stop_token stop) const
    {
        return { read(image, minimumTextHeight, segmentation, std::move(stop)), ReadingEnd::whole };
    }
    // How many readings are worth running side by side right now.
    virtual int parallelism() const { return 3; }
};

// Tesseract's LSTM engine for English, dictionaries off, one engine per thread from a pool.
// Each reading is bounded by the picture: a picture of sensor noise is halved and softened first,
// and a reading ends at a deadline set by the picture's size.
std::shared_ptr<const TextReader> tesseractTextReader();

// Tesseract's 0 to 100 line confidence on the 0 to 1 scale whose 0.4 separates print read
// right way up from print read upside down (which Tesseract scores up to about 75; clean print
// read right way up 85 and more).
double confidenceFromTesseract(float confidence);

} // namespace vorla

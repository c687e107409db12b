// What the photo analyzer's reading steps share among themselves.
#pragma once

#include "scanner/photo_analyzer.h"

#include <QThreadPool>

#include <cmath>
#include <functional>

namespace vorla::PhotoAnalyzer {

// The threads the analyzer reads on.
QThreadPool &readingPool();
// Runs both at once, `first` on the analyzer's reading threads, and returns when both ended;
// an error of `second` leaves after that. `first` must not throw.
void inParallel(const std::function<void()> &first, const std::function<void()> &second);

// How print is handed to the text engine. A shelf holds pale spines with dark print beside
// dark ones with pale print; read as it is, the engine takes the pale spines for pictures and
// skips them, so spines are read a second time with all print made dark on white.
enum class Print { asItIs, inkOnWhite };
QList<TextBox> recognize(const QImage &image, float minimumTextHeight, const Engines &engines,
    Print print, Segmentation segmentation = Segmentation::sparse);
QImage inkOnWhite(const QImage &image);
// Pictures of more pixels than this are reduced to this many before they are read.
inline constexpr qint64 kReadingPixels = 2048 * 1536;
inline bool readsReduced(QSize size)
{
    return qint64(size.width()) * size.height() > kReadingPixels;
}
// The scale a picture of `size` is read at.
inline double readingScale(QSize size)
{
    return readsReduced(size)
        ? std::sqrt(double(kReadingPixels) / (double(size.width()) * size.height()))
        : 1.0;
}
// The picture with its own darkest and lightest grey levels (a few per cent of outliers left
// out) stretched to black and white, so a pale spine is read with the contrast a dark one
// has; a picture of one grey level stays as it is.
QImage contrastNormalized(const QImage &image);

// Crops kept in evidence are at most this many pixels on their longer side.
inline constexpr int kCropPixels = 320;
inline constexpr float kMinimumBoxConfidence = 0.4f;

// Whether the boxes read on one record say anything: not when every line is shorter than
// three letters or digits, nor when their mean confidence is under the boxes' filter. What a
// photo of nothing in particular yields ("jo", "U!", "PO") is no record.
bool isEvidence(const QList<TextBox> &boxes);
int readableCharacters(const QString &text);

// The evidence of a barcode that belongs to no record read in the photo: a cover of its own.
inline PhotoEvidence barcodeEvidence(const QString &payload)
{
    PhotoEvidence evidence;
    evidence.kind = PhotoEvidence::Kind::cover;
    evidence.barcodes = { payload };
    return evidence;
}

} // namespace vorla::PhotoAnalyzer

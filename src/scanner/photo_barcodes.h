// The barcodes of a photo, read so that a small or warped code is neither lost nor misread:
// the places records were found are read again at full resolution, and a code read on a
// picture the decoder reduced or turned stands only when a second reading of its place, at
// another scale, gives the same digits.
#pragma once

#include "scanner/photo_analyzer.h"

#include <QRect>

#include <stop_token>

namespace vorla::PhotoAnalyzer {

// The decoder reads at most this many pixels a side as they are; a larger region is read in
// pieces of this size.
inline constexpr int kBarcodeTileSide = 2048;

// One code as one picture read it, its box in normalized photo coordinates.
struct BarcodeReading
{
    QString payload;
    QRectF box;
    bool resampled = false;
};

// The codes of `area` (the photo's pixels) cut from the photo and enlarged by `scale`, with
// the payloads a misread gives (no valid check digit) left out.
QList<BarcodeReading> barcodeReadings(
    const QImage &image, const QRect &area, double scale, const Engines &engines);
// The codes to keep of `readings`, each payload once: a reading at full resolution as it is
// stands on its own; a resampled one stands when the place around it, cut from the photo at
// full resolution and again enlarged, reads the same digits.
QList<DetectedCode> confirmedCodes(
    const QImage &image, const QList<BarcodeReading> &readings, const Engines &engines);
// `area` in pieces at most kBarcodeTileSide a side, overlapping so that a code lies whole in one.
QList<QRect> barcodeTiles(const QRect &area);
// On a photo larger than the decoder reads as it is, the region of each evidence read at full
// resolution: the codes found there that `known` does not hold join the evidence. A region
// already holding a known code is not read again.
void addBarcodesOfRegions(const QImage &image, QList<PhotoEvidence> &evidence,
    const QList<DetectedCode> &known, const Engines &engines, std::stop_token stop = {});

} // namespace vorla::PhotoAnalyzer

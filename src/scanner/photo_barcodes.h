// The barcodes of a photo, read so that a small or warped code is neither lost nor misread:
// the places records were found are read again at full resolution, and every code stands only
// when a second reading of its place gives the same digits.
#pragma once

#include "scanner/photo_analyzer.h"
#include "scanner/still_barcodes.h"

#include <QRect>

#include <stop_token>

namespace vorla::PhotoAnalyzer {

// The decoder reads at most this many pixels a side as they are; a larger region is read in
// pieces of this size.
inline constexpr int kBarcodeTileSide = 2048;

// The retail codes of `area` of the photo (all of it when empty) that stand (still_barcodes.h),
// the payloads a misread gives (no valid check digit) left out; boxes in normalized photo
// coordinates.
QList<DetectedCode> barcodesIn(const QImage &image, const Engines &engines,
    StillBarcodes::Search search, const QRect &area = {});
// `area` in pieces at most kBarcodeTileSide a side, overlapping so that a code lies whole in one.
QList<QRect> barcodeTiles(const QRect &area);
// On a photo larger than the decoder reads as it is, the region of each evidence read at full
// resolution: the codes found there that `known` does not hold join the evidence. A region
// already holding a known code is not read again.
void addBarcodesOfRegions(const QImage &image, QList<PhotoEvidence> &evidence,
    const QList<DetectedCode> &known, const Engines &engines, std::stop_token stop = {});

} // namespace vorla::PhotoAnalyzer

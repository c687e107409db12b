// The barcodes of a still picture (an image file, a pasted or dropped picture, a photo), read so
// that a misread is never reported: a code stands only once a second, independent reading of its
// place (enlarged, turned a few degrees, or at full resolution) gives the same digits. Codes the
// plain reading misses are looked for enlarged, turned a few degrees and with uneven light
// evened out. Those views share the decoder's own thresholding, which misreads bars of about
// two pixels all alike; a code that small, or at a place where readings disagree, must also
// not be contradicted by a view thresholded otherwise.
#pragma once

#include "scanner/barcode_detector.h"

#include <QImage>
#include <QList>
#include <QRect>

#include <optional>

namespace vorla::StillBarcodes {

// One way a picture is handed to the decoder.
struct View
{
    // Twice the size (as far as the decoder reads pixels as they are), so bars of one or two
    // pixels a module keep their edges.
    bool enlarged = false;
    // Turned a few degrees: 1 anticlockwise, -1 clockwise.
    int turn = 0;
    // Contrast equalised in small neighbourhoods, for glare and uneven light.
    bool evenedLight = false;
    // Enlarged smoothly and cut to black and white at a level of its own (see Cut): no edge
    // sharpening, so blur at about two pixels a module cannot thicken or thin narrow bars the
    // way the decoder's own row thresholding does on every other view alike.
    enum class Cut { none, midway, sharpened };
    Cut cut = Cut::none;
    // Which way the cut enlarges: across bars that stand upright (rows), lie flat (columns),
    // or either.
    enum class Across { both, rows, columns };
    Across across = Across::both;

    bool operator==(const View &) const = default;
};
inline constexpr View kAsItIs {};

// Whether the readings that found nothing are followed by the other views of the picture.
enum class Search { plain, withFallbacks };

// The codes of `area` of `image` (all of it when empty) that stand, each payload once, in reading
// order; boxes are fractions of `image` from its top-left corner. With `withFallbacks`, the other
// views are tried one after another while nothing stands. Thread-safe when `detector` is.
QList<DetectedBarcode> read(const QImage &image, const QList<BarcodeSymbology> &symbologies,
    const BarcodeDetector &detector, Search search = Search::withFallbacks, QRect area = {});

// What the decoder reads on one view of `area` of `image`, boxes as fractions of `image`.
// `resampled` tells whether the reading was made on other pixels than the picture's own.
QList<DetectedBarcode> readView(const QImage &image, const QRect &area, View view,
    const QList<BarcodeSymbology> &symbologies, const BarcodeDetector &detector);

// A box given as fractions of a picture of `size` from its top-left corner, in its pixels.
QRectF pixelBox(const QRectF &box, QSize size);

// The pixels of a picture of `size` that a module of a retail symbol read there spans, from its
// box, whose longer side runs from the first bar to the last or nearly so; none for other codes.
std::optional<double> modulePixels(const DetectedBarcode &barcode, QSize size);

// The readings, found in `view`, that another view of their place confirms: the first payload
// read twice there stands in the reading's place (a misread gives way to the code two other
// views agree on); a reading nothing confirms is left out. A code under 3 pixels a module, or
// at a place where readings disagree, must also be read by a thresholded view of its place or
// by most readings at other scales, unless it is small, undisputed and the thresholded views
// read nothing; else a code a thresholded view and another view both give stands, or none.
// Whatever stands must also be what the scan lines across its place print (see printedAsRead),
// on the picture's own pixels from 3 pixels a module, below on the place cut to black and white:
// views resampled from the same pixels can share one misread of a 1 for a 7 or a 2 for an 8.
QList<DetectedBarcode> confirmed(const QImage &image, const QList<DetectedBarcode> &readings,
    View view, const QList<BarcodeSymbology> &symbologies, const BarcodeDetector &detector);

} // namespace vorla::StillBarcodes

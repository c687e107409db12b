#include "scanner/photo_barcodes.h"

#include "scanner/photo_geometry.h"
#include "scanner/photo_reading.h"
#include "services/barcode.h"

#include <QtConcurrent>

#include <algorithm>
#include <cmath>

namespace vorla::PhotoAnalyzer {

using namespace PhotoGeometry;

namespace {

// Two neighbouring pieces of a region share this many pixels: more than a small code turned
// 45 degrees spans, so each such code lies whole in one of them.
constexpr int kTileOverlap = 512;
// The place read again around a resampled reading: its box widened by this share of its longer
// side on each side (a linear code's box may be only the scan lines that read it), and by a few
// pixels more for the quiet zone of a small code.
constexpr double kSurroundings = 0.6;
constexpr int kQuietPixels = 24;
// The second scale the place is read at when full resolution alone does not confirm a reading.
constexpr double kEnlargement = 1.5;

bool isAcceptedPayload(const DetectedBarcode &barcode)
{
    // An 8-digit code without a valid check digit is a misread unless the decoder verified it
    // as UPC-E, whose check digit is computed over the expanded code.
    const QString &payload = barcode.payload;
    const bool eightDigits = payload.size() == 8
        && std::all_of(payload.begin(), payload.end(), [](QChar c) { return c.isDigit(); });
    return Barcode::hasValidChecksum(payload)
        || (eightDigits && barcode.symbology == BarcodeSymbology::upce);
}

bool holds(const QList<DetectedCode> &codes, const QString &payload)
{
    return std::any_of(codes.begin(), codes.end(),
        [&](const DetectedCode &code) { return code.payload == payload; });
}

// The place around a reading, in the photo's pixels.
QRect surroundings(const QRectF &box, QSize size)
{
    const QRect pixels = pixelRect(box, size);
    const int margin
        = int(kSurroundings * std::max(pixels.width(), pixels.height())) + kQuietPixels;
    return pixels.adjusted(-margin, -margin, margin, margin).intersected(QRect(QPoint(), size));
}

// Where `along` pieces of at most `side` pixels start to cover `length` pixels from `start`.
QList<int> tileStarts(int start, int length, int side)
{
    if (length <= side)
        return { start };
    const int pieces = 1 + int(std::ceil(double(length - side) / (side - kTileOverlap)));
    QList<int> starts;
    for (int i = 0; i < pieces; ++i)
        starts.append(start + int(std::lround(double(length - side) * i / (pieces - 1))));
    return starts;
}

} // namespace

QList<BarcodeReading> barcodeReadings(
    const QImage &image, const QRect &area, double scale, const Engines &engines)
{
    static const QList<BarcodeSymbology> symbologies
        = { BarcodeSymbology::ean13, BarcodeSymbology::ean8, BarcodeSymbology::upce };
    QList<BarcodeReading> readings;
    const QRect within = area.intersected(image.rect());
    if (image.isNull() || within.isEmpty() || !engines.barcodes)
        return readings;
    QImage picture = within == image.rect() ? image : image.copy(within);
    if (scale != 1.0)
        picture = picture.scaled(std::max(1, int(picture.width() * scale)),
            std::max(1, int(picture.height() * scale)), Qt::IgnoreAspectRatio,
            Qt::SmoothTransformation);
    const double width = image.width();
    const double height = image.height();
    for (const DetectedBarcode &barcode : engines.barcodes->detect(picture, symbologies)) {
        if (barcode.payload.isEmpty() || !isAcceptedPayload(barcode))
            continue;
        const QRectF onPhoto((within.x() + barcode.box.x() * within.width()) / width,
            (within.y() + barcode.box.y() * within.height()) / height,
            barcode.box.width() * within.width() / width,
            barcode.box.height() * within.height() / height);
        readings.append(
            { barcode.payload, fromTopLeftUnit(onPhoto), barcode.resampled || scale != 1.0 });
    }
    return readings;
}

QList<DetectedCode> confirmedCodes(
    const QImage &image, const QList<BarcodeReading> &readings, const Engines &engines)
{
    QList<DetectedCode> codes;
    auto keep = [&codes](const BarcodeReading &reading) {
        if (!holds(codes, reading.payload))
            codes.append({ reading.payload, reading.box });
    };
    for (const BarcodeReading &reading : readings) {
        if (holds(codes, reading.payload))
            continue;
        if (!reading.resampled) {
            keep(reading);
            continue;
        }
        // Each further reading is of another picture: the place at full resolution, then
        // enlarged. A code stands once two of them agree, or once one reads it as it is.
        const QRect place = surroundings(reading.box, image.size());
        QList<BarcodeReading> seen { reading };
        for (const double scale : { 1.0, kEnlargement }) {
            if (scale != 1.0 && std::max(place.width(), place.height()) * scale > kBarcodeTileSide)
                break;
            const QList<BarcodeReading> again = barcodeReadings(image, place, scale, engines);
            bool settled = false;
            for (const BarcodeReading &other : again) {
                const bool agrees
                    = std::any_of(seen.begin(), seen.end(), [&](const BarcodeReading &earlier) {
                          return earlier.payload == other.payload;
                      });
                if (agrees || !other.resampled) {
                    keep(agrees ? BarcodeReading { other.payload, reading.box, false } : other);
                    settled = true;
                }
            }
            if (settled)
                break;
            seen += again;
        }
    }
    return codes;
}

QList<QRect> barcodeTiles(const QRect &area)
{
    QList<QRect> tiles;
    if (area.isEmpty())
        return tiles;
    for (const int y : tileStarts(area.y(), area.height(), kBarcodeTileSide)) {
        for (const int x : tileStarts(area.x(), area.width(), kBarcodeTileSide))
            tiles.append(QRect(x, y, std::min(area.width(), kBarcodeTileSide),
                std::min(area.height(), kBarcodeTileSide)));
    }
    return tiles;
}

void addBarcodesOfRegions(const QImage &image, QList<PhotoEvidence> &evidence,
    const QList<DetectedCode> &known, const Engines &engines, std::stop_token stop)
{
    // A photo the decoder reads as it is has been read at full resolution already.
    if (!engines.barcodes || std::max(image.width(), image.height()) <= kBarcodeTileSide)
        return;
    struct Piece
    {
        qsizetype owner;
        QRect tile;
        QList<BarcodeReading> readings;
    };
    QList<Piece> pieces;
    for (qsizetype i = 0; i < evidence.size(); ++i) {
        const QRect region = evidence[i].region.intersected(image.rect());
        const bool holdsKnown
            = std::any_of(known.begin(), known.end(), [&](const DetectedCode &code) {
                  return region.contains(toPixels(code.box.center(), image.size()).toPoint());
              });
        if (region.isEmpty() || holdsKnown)
            continue;
        for (const QRect &tile : barcodeTiles(region))
            pieces.append({ i, tile, {} });
    }
    QtConcurrent::blockingMap(&readingPool(), pieces, [&](Piece &piece) {
        if (!stop.stop_requested())
            piece.readings = barcodeReadings(image, piece.tile, 1.0, engines);
    });
    if (stop.stop_requested())
        return;
    QList<DetectedCode> placed = known;
    for (const Piece &piece : std::as_const(pieces)) {
        for (const DetectedCode &code : confirmedCodes(image, piece.readings, engines)) {
            if (holds(placed, code.payload))
                continue;
            placed.append(code);
            evidence[piece.owner].barcodes.append(code.payload);
        }
    }
}

} // namespace vorla::PhotoAnalyzer

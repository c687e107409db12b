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

QList<DetectedCode> barcodesIn(
    const QImage &image, const Engines &engines, StillBarcodes::Search search, const QRect &area)
{
    static const QList<BarcodeSymbology> symbologies
        = { BarcodeSymbology::ean13, BarcodeSymbology::ean8, BarcodeSymbology::upce };
    QList<DetectedCode> codes;
    if (image.isNull() || !engines.barcodes)
        return codes;
    for (const DetectedBarcode &barcode :
        StillBarcodes::read(image, symbologies, *engines.barcodes, search, area)) {
        if (isAcceptedPayload(barcode))
            codes.append({ barcode.payload, fromTopLeftUnit(barcode.box) });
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
        QList<DetectedCode> codes;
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
            piece.codes = barcodesIn(image, engines, StillBarcodes::Search::plain, piece.tile);
    });
    if (stop.stop_requested())
        return;
    QList<DetectedCode> placed = known;
    for (const Piece &piece : std::as_const(pieces)) {
        for (const DetectedCode &code : piece.codes) {
            const bool partOfLonger
                = std::any_of(placed.begin(), placed.end(), [&](const DetectedCode &longer) {
                      return isPartOfLongerCode(code.payload, code.box, longer.payload, longer.box);
                  });
            if (partOfLonger || holds(placed, code.payload))
                continue;
            placed.append(code);
            evidence[piece.owner].barcodes.append(code.payload);
        }
    }
}

} // namespace vorla::PhotoAnalyzer

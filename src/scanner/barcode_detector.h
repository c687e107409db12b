// Finding barcodes in pixels, behind a small interface so the scanner's rules can be tested
// with scripted detections that no real decoder would produce.
#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

namespace vorla {

enum class BarcodeSymbology { ean13, ean8, upce, code128, code39, interleaved2of5, itf14 };

struct DetectedBarcode
{
    QString payload;
    // 0 to 1; the decoder either reads a code or does not, so real detections report 1.
    double confidence = 1.0;
    // What the decoder read, having verified the symbol's own check digit; none when the
    // detector cannot tell.
    std::optional<BarcodeSymbology> symbology = std::nullopt;
    // Where the symbol stands, as fractions of the image's width and height from its top-left
    // corner; empty when the detector cannot tell.
    QRectF box = QRectF();
    // Whether the decoder read the symbol on a picture it reduced or turned by other than a
    // quarter turn: resampled that way, narrow bars can blur into another code whose check
    // digit still fits.
    bool resampled = false;

    bool operator==(const DetectedBarcode &) const = default;
};

// Whether `shortPayload`, a short retail code (EAN-8 or UPC-E, 8 digits) read at `shortBox`,
// lies where `longPayload`, a long one (EAN-13 or UPC-A, 13 digits) stands at `longBox`: a view
// read it off part of the longer symbol. Boxes in the same coordinates; false when either place
// is unknown.
bool isPartOfLongerCode(const QString &shortPayload, const QRectF &shortBox,
    const QString &longPayload, const QRectF &longBox);
// `barcodes` without the short codes read where a long one of them stands.
QList<DetectedBarcode> withoutPartsOfLongerCodes(const QList<DetectedBarcode> &barcodes);

// Whether the retail symbol `barcode` was read at, on `image`'s own pixels, prints its payload:
// of the scan lines across it along the rows or columns its box runs along, at the pixels' own
// phase and shifted by parts of a pixel, each decoded on its own, most that give a number whose
// check digit fits give its payload, and none gives a number whose check digit fails on more
// than three times as many lines. A symbol printed with a wrong check digit reads so on most lines,
// while views resampled from the same pixels can all take a 1 for a 7 or a 2 for an 8 and read a
// neighbour whose check digit fits. True where the pixels tell nothing: no box, a box across
// both axes, lines that decode nothing.
bool printedAsRead(const QImage &image, const DetectedBarcode &barcode);

class BarcodeDetector
{
public:
    virtual ~BarcodeDetector() = default;
    // Thread-safe. The payloads in reading order, normalised as the rest of the system expects
    // (a UPC-A symbol in its 13-digit EAN-13 form, UPC-E as its 8 digits).
    virtual QList<DetectedBarcode> detect(
        const QImage &image, const QList<BarcodeSymbology> &symbologies) const = 0;
    // The same for a picture whose bars are known to run near one of its axes: read only as it
    // stands and a quarter turn, without the decoder's further tries.
    virtual QList<DetectedBarcode> detectAlongAxes(
        const QImage &image, const QList<BarcodeSymbology> &symbologies) const
    {
        return detect(image, symbologies);
    }
};

class ZXingBarcodeDetector : public BarcodeDetector
{
public:
    struct Options
    {
        // Longest side the image is reduced to before decoding.
        int maxSide = 2048;
        // Also look for codes tilted between the decoder's own tolerance and 45 degrees.
        bool findTilted = true;
        // Spend more time per scan line; worth it for still photos, too slow for live frames.
        bool tryHarder = true;
        // Codes looked for in each turn of the picture.
        int maxCodes = 4;
    };

    ZXingBarcodeDetector();
    explicit ZXingBarcodeDetector(Options options);

    QList<DetectedBarcode> detect(
        const QImage &image, const QList<BarcodeSymbology> &symbologies) const override;
    QList<DetectedBarcode> detectAlongAxes(
        const QImage &image, const QList<BarcodeSymbology> &symbologies) const override;

    // ZXing reports UPC-A with 12 digits; everything downstream expects the EAN-13 form.
    static QString normalizedPayload(bool isUpcA, const QString &text);

private:
    QList<DetectedBarcode> detect(const QImage &image,
        const QList<BarcodeSymbology> &symbologies, bool alongAxesOnly) const;

    Options m_options;
};

} // namespace vorla

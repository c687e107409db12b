// Barcode reading scripted for the still-image and photo tests: each picture shown gets the
// next reading of the script, in turn.
#pragma once

#include "scanner/barcode_detector.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>

#include <deque>
#include <mutex>

namespace vorla::test {

class ScriptedReadings : public BarcodeDetector
{
public:
    QList<DetectedBarcode> detect(
        const QImage &image, const QList<BarcodeSymbology> &) const override
    {
        std::lock_guard guard(lock);
        sizes.append(image.size());
        if (script.empty())
            return {};
        QList<DetectedBarcode> next = script.front();
        script.pop_front();
        return next;
    }
    mutable std::deque<QList<DetectedBarcode>> script;
    mutable QList<QSize> sizes;
    mutable std::mutex lock;
};

// One EAN-13 reading in the middle of the picture.
inline DetectedBarcode reading(const QString &payload, bool resampled = false)
{
    return { payload, 1.0, BarcodeSymbology::ean13, QRectF(0.45, 0.45, 0.1, 0.1), resampled };
}

// A reading of `payload` at `box`, fractions of the picture read.
inline DetectedBarcode readingAt(
    const QString &payload, BarcodeSymbology symbology, QRectF box, bool resampled = true)
{
    return { payload, 1.0, symbology, box, resampled };
}

} // namespace vorla::test

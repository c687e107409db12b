// Rectangle detection scripted for the photo analysis tests: the regions a test names.
#pragma once

#include "scanner/rectangle_detector.h"

#include <QList>
#include <QRectF>

namespace vorla::test {

class ScriptedRectangles : public RectangleDetector
{
public:
    QList<DetectedRectangle> detect(const QImage &, const RectangleLimits &) const override
    {
        return regions;
    }
    QList<DetectedRectangle> regions;
};

// An axis-aligned region given in normalized coordinates.
inline DetectedRectangle region(double x, double y, double width, double height)
{
    DetectedRectangle r;
    r.boundingBox = QRectF(x, y, width, height);
    r.bottomLeft = QPointF(x, y);
    r.bottomRight = QPointF(x + width, y);
    r.topLeft = QPointF(x, y + height);
    r.topRight = QPointF(x + width, y + height);
    r.confidence = 1;
    return r;
}

} // namespace vorla::test

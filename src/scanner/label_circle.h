// The label of a record photographed whole: the circle of paper in the middle of the black
// disc, found so the label can be read without the disc around it, whose dark mass makes the
// text engine lose the label's small print.
#pragma once

#include <QImage>
#include <QPointF>

#include <optional>

namespace vorla {

struct LabelCircle
{
    // In the image's pixels.
    QPointF centre;
    double radius = 0;

    bool operator==(const LabelCircle &) const = default;
};

// The label's rim: a circle between a tenth and half the image's shorter side whose
// surroundings are dark (the disc) and whose inside is not. None on a photo of no such label.
std::optional<LabelCircle> findLabelCircle(const QImage &image);

// The label cut out along its rim: the square around it, what lies outside the rim painted in
// the label's own colour, turned so the label's lines of print run level.
QImage labelCutOut(const QImage &image, const LabelCircle &circle);

// The angle in degrees, between -45 and 45, by which turning the picture's dark print clockwise
// sets its lines level.
double levellingAngle(const QImage &picture);

} // namespace vorla

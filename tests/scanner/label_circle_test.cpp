/*
 * Checks how the record-label finder, cut-out and levelling work together on pictures these tests
 * draw. findLabelCircle gives an optional circle, a centre and a radius, for a whole record, and
 * no value for pictures without one. labelCutOut takes the photo and that circle. levellingAngle
 * measures the tilt of the print in any picture.
 */
#include "scanner/label_circle.h"

#include "recognition_fixtures.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace vorla;
using namespace Qt::StringLiterals;

namespace {

// The same lines are printed on every record these tests draw, so the cases differ only in the
// other arguments to recordPhoto.
const QStringList kLabelLines
    = { u"MOONSHINE VALLEY"_s, u"SIDE A"_s, u"MSVR 464"_s, u"33 RPM STEREO"_s };

} // namespace

TEST(LabelCircle, FindsTheLabelOfARecordPhotographedWhole)
{
    const struct
    {
        const char *name;
        QImage photo;
    } cases[] = {
        { "level", test::recordPhoto(kLabelLines, 0) },
        { "turned, on a tall photo", test::recordPhoto(kLabelLines, 35, QSize(900, 1300)) },
        { "a pale label, large in the photo",
            test::recordPhoto(kLabelLines, -20, QSize(1000, 1000), QColor(240, 240, 236), 0.4) },
        { "a 12-megapixel photo", test::recordPhoto(kLabelLines, 10, QSize(4000, 3000)) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<LabelCircle> circle = findLabelCircle(c.photo);
        ASSERT_TRUE(circle.has_value());
        // The drawn record sits at the photo's centre, so the found centre must be within 2% of
        // the shorter side: for the 900 by 1300 photo that is 18 pixels.
        const QPointF centre(c.photo.width() / 2.0, c.photo.height() / 2.0);
        // The bounds scale with the shorter side: for a 900-pixel side the radius must fall
        // between 117 and 180 pixels.
        const double shorter = std::min(c.photo.width(), c.photo.height());
        EXPECT_LT(QLineF(circle->centre, centre).length(), 0.02 * shorter);
        // The label is about a third of the disc, which is 0.92 of the shorter side across.
        EXPECT_GT(circle->radius, 0.13 * shorter);
        EXPECT_LT(circle->radius, 0.2 * shorter);
    }
}

TEST(LabelCircle, NoLabelOnPhotosOfOtherThings)
{
    // A dark disc on a pale ground has a circle's edge but no label inside it, so the finder must
    // not return the disc itself.
    QImage disc(900, 900, QImage::Format_RGB32);
    disc.fill(QColor(214, 210, 202));
    {
        QPainter painter(&disc);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(18, 18, 20));
        painter.drawEllipse(QPointF(450, 450), 300, 300);
    }
    QImage ring(900, 700, QImage::Format_RGB32);
    ring.fill(QColor(236, 230, 214));
    {
        // A circle printed on a cover, pale inside and out.
        QPainter painter(&ring);
        painter.setPen(QPen(QColor(200, 60, 40), 8));
        painter.setBrush(QColor(250, 246, 236));
        painter.drawEllipse(QPointF(450, 350), 220, 220);
    }
    const struct
    {
        const char *name;
        QImage photo;
    } cases[] = {
        { "a label alone", test::label({ u"Cat. No. SHVL 804"_s, u"Pink Floyd"_s }) },
        { "a room", test::photoBackground(1200, 900) },
        { "a black disc without a label", disc },
        { "a circle printed on a cover", ring },
        { "nothing", QImage() },
    };
    // The list includes a null image, which must give no value rather than a circle.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(findLabelCircle(c.photo).has_value());
    }
}

TEST(LabelCircle, CutOutHasNoDiscAroundItAndLevelPrint)
{
    const QImage photo = test::recordPhoto(kLabelLines, 25);
    const std::optional<LabelCircle> circle = findLabelCircle(photo);
    ASSERT_TRUE(circle.has_value());
    const QImage cut = labelCutOut(photo, *circle);
    ASSERT_FALSE(cut.isNull());
    // The cut-out is cropped to the label's circle, so its width is about the diameter, within 2
    // pixels.
    EXPECT_NEAR(cut.width(), 2 * circle->radius, 2);
    // Its corners, where the disc was, are the label's paper.
    for (const QPoint corner : { QPoint(1, 1), QPoint(cut.width() - 2, cut.height() - 2) })
        EXPECT_GT(qGray(cut.pixel(corner)), 150) << corner.x();
    // The cut-out comes out with its print level, within 2 degrees, even though the record was
    // drawn turned by 25.
    EXPECT_NEAR(levellingAngle(cut), 0, 2);
}

TEST(LabelCircle, LevellingAngleTurnsPrintLevel)
{
    const QImage page
        = test::label({ u"MOONSHINE VALLEY"_s, u"MSVR 464"_s, u"SIDE A"_s }, 36, QSize(600, 600));
    for (const int degrees : { 0, 8, -15, 30, -40 }) {
        SCOPED_TRACE(degrees);
        QImage turned(900, 900, QImage::Format_RGB32);
        turned.fill(QColor(238, 232, 214));
        test::place(turned, page, QPointF(450, 450), degrees);
        // The angle returned is the turn that undoes the tilt, so a page placed at 30 degrees
        // gives about -30.
        EXPECT_NEAR(levellingAngle(turned), -degrees, 2);
    }
    QImage blank(300, 300, QImage::Format_RGB32);
    blank.fill(Qt::white);
    // With no print to measure, the angle is exactly 0.
    EXPECT_EQ(levellingAngle(blank), 0);
}

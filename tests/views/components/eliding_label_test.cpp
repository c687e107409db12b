/*
 * Checks that ElidingLabel shows its whole text when there is room. In a narrow row it must shrink
 * below its text, cut it at the end with an ellipsis, and give the whole text as its tooltip.
 */
#include "views/components/eliding_label.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

using namespace vorla;
using namespace Qt::StringLiterals;

TEST(ElidingLabel, EndsInAnEllipsisWhenCutAndShowsTheWholeTextAsItsTooltip)
{
    QWidget row;
    auto *layout = new QHBoxLayout(&row);
    auto *label = new ElidingLabel(&row);
    const QString text = u"Orchestra of the Northern Lights and Friends — Songs for the Rain"_s;
    label->setText(text);
    layout->addWidget(label);
    layout->addStretch(1);
    // Forty pixels beyond the label's hint leave it room for the whole text; the stretch takes the
    // rest.
    row.resize(label->sizeHint().width() + 40, 40);
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    EXPECT_FALSE(label->isElided());
    EXPECT_EQ(label->shownText(), text);

    // A narrow row squeezes the label below its text, not the other way round.
    row.resize(160, 40);
    QApplication::processEvents();
    EXPECT_LE(label->width(), 160);
    ASSERT_TRUE(label->isElided());
    EXPECT_TRUE(label->shownText().endsWith(u'…')) << label->shownText().toStdString();
    // Dropping the ellipsis must leave a prefix of the text, so the cut is at the end.
    EXPECT_TRUE(text.startsWith(label->shownText().chopped(1)));
    // A direct ToolTip help event at (5, 5) brings up the tooltip without moving the mouse.
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), label->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(label, &help);
    EXPECT_EQ(QToolTip::text(), text);
    QToolTip::hideText();
}

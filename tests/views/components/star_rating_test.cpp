/*
 * Tests the five-star rating widget through direct calls, mouse clicks, arrow keys and the
 * accessibility interfaces. Each test builds its own widget, sets whether it is editable and a
 * starting rating, then checks rating(), how often ratingEdited fired and the "n of 5 stars" text.
 * A widget never made editable ignores every way of changing it, while still reporting its value.
 */
#include "views/components/star_rating.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace vorla;

// Tapping the star that matches the current rating clears it. From 2, tapping 3 gives 3; tapping 3
// again gives 0. Both taps count as edits.
TEST(StarRating, TapSetsOrClearsTheRating)
{
    StarRating stars;
    stars.setEditable(true);
    stars.setRating(2);
    QSignalSpy edited(&stars, &StarRating::ratingEdited);
    stars.tapStar(3);
    EXPECT_EQ(stars.rating(), 3);
    stars.tapStar(3);
    EXPECT_EQ(stars.rating(), 0);
    EXPECT_EQ(edited.count(), 2);
}

TEST(StarRating, ClicksHitTheStarUnderThePointer)
{
    StarRating stars;
    stars.setStarSize(20);
    stars.setEditable(true);
    stars.resize(stars.sizeHint());
    // Five 20-pixel stars with four 2-pixel gaps make 100 + 8 = 108 wide, so star n starts at x =
    // (n - 1) * 22.
    EXPECT_EQ(stars.sizeHint(), QSize(5 * 20 + 4 * 2, 20));
    // x = 54 lies inside the third star, which spans 44 to 63.
    QTest::mouseClick(&stars, Qt::LeftButton, {}, QPoint(2 * 22 + 10, 10));
    EXPECT_EQ(stars.rating(), 3);
    EXPECT_EQ(stars.starAt(QPoint(0, 10)), 1);
    // 4 * 22 + 19 = 107 is the last pixel of the fifth star. x = 200 is past the width, and starAt
    // gives 0 there, meaning no star.
    EXPECT_EQ(stars.starAt(QPoint(4 * 22 + 19, 10)), 5);
    EXPECT_EQ(stars.starAt(QPoint(200, 10)), 0);
}

// setEditable is never called, so this widget is read-only. Taps, steps and keys leave the rating
// at 4 and emit nothing.
TEST(StarRating, ReadOnlyIgnoresTapsKeysAndActions)
{
    StarRating stars;
    stars.setRating(4);
    QSignalSpy edited(&stars, &StarRating::ratingEdited);
    stars.tapStar(1);
    stars.increment();
    stars.decrement();
    QTest::keyClick(&stars, Qt::Key_Left);
    EXPECT_EQ(stars.rating(), 4);
    EXPECT_EQ(edited.count(), 0);
    EXPECT_EQ(stars.valueText(), QStringLiteral("4 of 5 stars"));
}

TEST(StarRating, StepsStayWithinZeroToFive)
{
    StarRating stars;
    stars.setEditable(true);
    stars.setRating(5);
    stars.increment();
    EXPECT_EQ(stars.rating(), 5);
    stars.setRating(0);
    stars.decrement();
    EXPECT_EQ(stars.rating(), 0);
    // From 0, Right and Up each raise the rating by one, giving 2.
    QTest::keyClick(&stars, Qt::Key_Right);
    QTest::keyClick(&stars, Qt::Key_Up);
    EXPECT_EQ(stars.rating(), 2);
    // setRating clamps out-of-range values: 9 becomes 5.
    stars.setRating(9);
    EXPECT_EQ(stars.rating(), 5);
}

TEST(StarRating, IsOneAdjustableAccessibleElement)
{
    StarRating stars;
    stars.setEditable(true);
    stars.setRating(2);
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(&stars);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Rating"));
    EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("2 of 5 stars"));
    // The stars are not separate accessible children; the whole widget is a single element.
    EXPECT_EQ(element->childCount(), 0);
    QAccessibleActionInterface *actions = element->actionInterface();
    ASSERT_NE(actions, nullptr);
    actions->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(stars.rating(), 3);
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("1 of 5 stars"));
}

TEST(StarRating, GivesItsValueAsANumberAndItsWordsAsTheDescription)
{
    StarRating stars;
    stars.setEditable(true);
    stars.setRating(3);
    QSignalSpy edited(&stars, &StarRating::ratingEdited);
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(&stars);
    ASSERT_NE(element, nullptr);
    QAccessibleValueInterface *value = element->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->currentValue().toInt(), 3);
    EXPECT_EQ(value->minimumValue().toInt(), 0);
    EXPECT_EQ(value->maximumValue().toInt(), 5);
    EXPECT_EQ(value->minimumStepSize().toInt(), 1);
    EXPECT_EQ(element->text(QAccessible::Description), QStringLiteral("3 of 5 stars"));

    // A value set through the accessibility interface is clamped like setRating (9 becomes 5) and
    // counts as one edit carrying the clamped value.
    value->setCurrentValue(9);
    EXPECT_EQ(stars.rating(), 5);
    EXPECT_EQ(element->text(QAccessible::Description), QStringLiteral("5 of 5 stars"));
    ASSERT_EQ(edited.size(), 1);
    EXPECT_EQ(edited.first().first().toInt(), 5);

    // A rating shown read-only is not changed by a screen reader.
    stars.setEditable(false);
    value->setCurrentValue(1);
    EXPECT_EQ(stars.rating(), 5);
    EXPECT_EQ(edited.size(), 1);
}

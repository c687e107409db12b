/*
 * Checks FlowLayout::arrange, which wraps item sizes into rows like words with a fixed spacing and
 * reports the points and total size. A FlowLayout must place widgets at their preferred sizes,
 * offset by its geometry. FlowChips must make one chip per item, narrow and elide a chip wider
 * than the row, and put its whole text in the tooltip. A Chip must grow wider when it has a
 * symbol.
 */
#include "views/components/chip.h"
#include "views/components/flow_chips.h"
#include "views/components/flow_layout.h"

#include <QApplication>
#include <QFontMetrics>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace vorla;

namespace {

// Builds equal-height sizes from widths, so each case lists only what changes.
QList<QSize> sizes(std::initializer_list<int> widths, int height = 20)
{
    QList<QSize> result;
    for (int w : widths)
        result.append(QSize(w, height));
    return result;
}

} // namespace

TEST(FlowLayout, ArrangesRowsLikeWords)
{
    const auto none = FlowLayout::arrange({}, 100, 6);
    EXPECT_TRUE(none.points.isEmpty());
    EXPECT_EQ(none.size, QSize(0, 0));

    // 50 at x = 0, the next at 50 + 6 = 56 ends at 106, within 110; a third would end at 162, so
    // it wraps to y = 20 + 6 = 26. The size is 106 by 26 + 20 = 46.
    const auto three = FlowLayout::arrange(sizes({ 50, 50, 50 }), 110, 6);
    EXPECT_EQ(three.points, (QList<QPoint> { { 0, 0 }, { 56, 0 }, { 0, 26 } }));
    EXPECT_EQ(three.size, QSize(106, 46));

    // Exactly reaching the width stays in the row.
    const auto exact = FlowLayout::arrange(sizes({ 50, 54 }), 110, 6);
    EXPECT_EQ(exact.points, (QList<QPoint> { { 0, 0 }, { 56, 0 } }));

    // A too-wide first item is never moved, and the size reports its own width.
    const auto wide = FlowLayout::arrange(sizes({ 300, 20 }), 100, 6);
    EXPECT_EQ(wide.points, (QList<QPoint> { { 0, 0 }, { 0, 26 } }));
    EXPECT_EQ(wide.size.width(), 300);

    // Without a width limit everything shares one row, by the tallest height.
    const auto oneRow = FlowLayout::arrange(
        { QSize(10, 5), QSize(20, 30), QSize(30, 10) }, FlowLayout::unlimitedWidth, 6);
    EXPECT_EQ(oneRow.size, QSize(72, 30));
    EXPECT_EQ(oneRow.points.last(), QPoint(42, 0));
}

TEST(FlowLayout, PlacesWidgetsAtTheirPreferredSizes)
{
    QWidget host;
    auto *flow = new FlowLayout(6, &host);
    QList<QWidget *> boxes;
    for (int i = 0; i < 3; ++i) {
        auto *box = new QWidget(&host);
        box->setFixedSize(50, 20);
        flow->addWidget(box);
        boxes.append(box);
    }
    // With no width given, one row: 3 * 50 + 2 * 6 = 162.
    EXPECT_EQ(flow->sizeHint(), QSize(162, 20));
    EXPECT_EQ(flow->heightForWidth(110), 46);
    // Points are offset by the rect's top-left (10, 5): box 1 at 10 + 56 = 66, box 2 at y = 5 + 26
    // = 31.
    flow->setGeometry(QRect(10, 5, 110, 46));
    EXPECT_EQ(boxes[1]->geometry(), QRect(66, 5, 50, 20));
    EXPECT_EQ(boxes[2]->geometry(), QRect(10, 31, 50, 20));
}

TEST(FlowChips, OneChipPerItemEvenWithSameText)
{
    FlowChips chips;
    // Two items with the same "LP" text must still get two chips.
    chips.setItems({ { QStringLiteral("1977"), QStringLiteral("calendar") },
        { QStringLiteral("LP"), {} }, { QStringLiteral("LP"), {} } });
    QList<Chip *> shown = chips.findChildren<Chip *>();
    ASSERT_EQ(shown.size(), 3);
    // After a shorter list only visible chips are counted, so chips left over from the first list
    // may stay as hidden children.
    chips.setItems({ { QStringLiteral("UK"), {} } });
    int visible = 0;
    for (Chip *chip : chips.findChildren<Chip *>())
        visible += chip->isVisibleTo(&chips) ? 1 : 0;
    EXPECT_EQ(visible, 1);
}

// A chip longer than the row is narrowed to it and elided, its whole text in the tooltip;
// chips that fit keep their width and no tooltip.
TEST(FlowChips, AChipWiderThanTheRowIsElidedWithItsWholeTextAsTooltip)
{
    const QString country = u"Democratic Republic of the Congo (Zaire), 1971–1997"_s;
    FlowChips chips;
    chips.setItems({ { u"Rock"_s, {} }, { country, u"globe"_s } });
    const QList<Chip *> shown = chips.findChildren<Chip *>();
    ASSERT_EQ(shown.size(), 2);
    // findChildren order is not relied on; the chips are picked out by text.
    Chip *rock = shown[0]->text() == u"Rock"_s ? shown[0] : shown[1];
    Chip *longOne = rock == shown[0] ? shown[1] : shown[0];
    const int narrow = longOne->sizeHint().width() / 2;
    // The row's minimum must not exceed the long chip's own minimum, so the row can get narrower
    // than that chip's natural width.
    EXPECT_LE(chips.minimumSizeHint().width(), longOne->minimumSizeHint().width());
    // Resizing to heightForWidth gives the layout the height it needs at that width.
    chips.resize(narrow, chips.heightForWidth(narrow));
    chips.show();
    QApplication::processEvents();
    EXPECT_LE(longOne->geometry().right(), narrow);
    EXPECT_EQ(longOne->width(), narrow);
    EXPECT_EQ(longOne->toolTip(), country);
    EXPECT_EQ(longOne->accessibleName(), country);
    EXPECT_EQ(rock->width(), rock->sizeHint().width());
    EXPECT_TRUE(rock->toolTip().isEmpty());

    // Given room again, the whole text shows and the tooltip goes.
    const int wide = longOne->sizeHint().width() + 10;
    chips.resize(wide, chips.heightForWidth(wide));
    QApplication::processEvents();
    EXPECT_EQ(longOne->width(), longOne->sizeHint().width());
    EXPECT_TRUE(longOne->toolTip().isEmpty());
}

TEST(Chip, SymbolAddsRoomBeforeTheText)
{
    Chip plain(QStringLiteral("Rock"));
    Chip withSymbol(QStringLiteral("Rock"), QStringLiteral("tag"));
    EXPECT_GT(withSymbol.sizeHint().width(), plain.sizeHint().width());
    EXPECT_EQ(plain.sizeHint().height(), withSymbol.sizeHint().height());
    // Lower bound: eight tenths of the text's advance plus 16 pixels of padding.
    EXPECT_GE(plain.sizeHint().width(),
        QFontMetrics(plain.font()).horizontalAdvance(u"Rock"_s) * 0.8 + 16);
}

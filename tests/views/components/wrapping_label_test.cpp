/*
 * Tests that the wrapping label breaks a word too long for its column inside the word instead of
 * widening the layout, while still breaking short texts at spaces. It also tests that its text can
 * be selected with the mouse and keyboard and copied to the clipboard.
 */
#include "views/components/wrapping_label.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vorla;
using namespace Qt::StringLiterals;

TEST(WrappingLabel, ALongWordBreaksInsideItselfInsteadOfWideningTheColumn)
{
    const QString token = u"Catalogue_number_ABC123456789_pressing_reference_x"_s;
    QWidget column;
    auto *layout = new QVBoxLayout(&column);
    auto *label = new WrappingLabel(u"Notes: "_s + token + u" and more words after it"_s, &column);
    layout->addWidget(label);
    column.resize(200, 300);
    column.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&column));

    const int oneLine = label->fontMetrics().height();
    // The token alone is wider than the 200-pixel column. A minimum width below 200 therefore
    // means the label breaks inside the word.
    EXPECT_GT(label->fontMetrics().horizontalAdvance(token), 200);
    EXPECT_LT(label->minimumSizeHint().width(), 200);
    EXPECT_LE(label->width(), 200);
    // Every line fits, so the text takes several lines.
    EXPECT_GE(label->heightForWidth(label->width()), 3 * oneLine);
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    // Short texts still break at spaces and take the one line they need.
    WrappingLabel shortText(u"Can"_s);
    // "Can" needs one line; the 2-pixel allowance covers margins. Its size hint stays within a
    // pixel of the text's width instead of stretching.
    EXPECT_LE(shortText.heightForWidth(200), oneLine + 2);
    EXPECT_NEAR(shortText.sizeHint().width(), shortText.fontMetrics().horizontalAdvance(u"Can"_s), 1);
}

TEST(WrappingLabel, TheTextIsSelectedWithTheMouseAndCopied)
{
    WrappingLabel label(u"Tago Mago"_s);
    label.resize(300, 40);
    label.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
    EXPECT_EQ(label.selectedText(), QString());
    // A double-click at x = 3, halfway down the first line, selects the word under the pointer.
    QTest::mouseDClick(&label, Qt::LeftButton, {}, QPoint(3, label.fontMetrics().height() / 2));
    EXPECT_EQ(label.selectedText(), u"Tago"_s);
    label.setFocus();
    QTest::keyClick(&label, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(label.selectedText(), u"Tago Mago"_s);
    QTest::keyClick(&label, Qt::Key_C, Qt::ControlModifier);
    // Ctrl+C copies the whole selection made by Ctrl+A.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"Tago Mago"_s);
    // A new text drops the old selection.
    label.setText(u"Ege Bamyasi"_s);
    EXPECT_EQ(label.selectedText(), QString());
}

// Whether a label's digits line up in columns: every digit as wide as the others.
#pragma once

#include <QFontMetricsF>
#include <QLabel>

#include <gtest/gtest.h>

namespace vorla::test {

inline void expectDigitsOfOneWidth(const QLabel &label)
{
    const QFontMetricsF metrics(label.font());
    const qreal zero = metrics.horizontalAdvance(u'0');
    for (char16_t digit = u'1'; digit <= u'9'; ++digit)
        EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QChar(digit)), zero)
            << label.objectName().toStdString() << " digit " << char(digit);
}

} // namespace vorla::test

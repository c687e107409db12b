// One segment of a row of buttons of which exactly one is chosen (a mode, a filter): it looks
// like a checkable tool button and tells a screen reader that it is a radio button.
#pragma once

#include <QToolButton>

namespace vorla {

class SegmentButton : public QToolButton
{
    Q_OBJECT

public:
    explicit SegmentButton(QWidget *parent = nullptr);
};

} // namespace vorla

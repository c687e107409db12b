// The row that holds a set of segment buttons, named for screen readers by the label the
// row does not show ("Read", "Show"), so that moving into it says what the choice is about.
#pragma once

#include <QWidget>

class QHBoxLayout;

namespace vorla {

class SegmentGroup : public QWidget
{
    Q_OBJECT

public:
    // The name is the group's accessible name; the segments go in `row()`.
    SegmentGroup(const QString &name, QWidget *parent = nullptr);

    QHBoxLayout *row() const { return m_row; }

private:
    QHBoxLayout *m_row = nullptr;
};

} // namespace vorla

#include "views/components/focused_wheel.h"

#include <QEvent>
#include <QWidget>

namespace vorla {

namespace {

class FocusedWheelFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel || static_cast<QWidget *>(watched)->hasFocus())
            return false;
        // Ignored, the event travels on to the parents, up to the scroll area's viewport.
        event->ignore();
        return true;
    }
};

} // namespace

void takeWheelOnlyWhenFocused(QWidget *widget)
{
    // The default wheel focus would hand the focus to the widget first.
    widget->setFocusPolicy(Qt::StrongFocus);
    widget->installEventFilter(new FocusedWheelFilter(widget));
}

} // namespace vorla

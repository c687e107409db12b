/*
 * Gives every SegmentButton its own accessible interface that presents it as a checkable radio
 * button. The factory is installed once, when the first button is made, and answers for the
 * vorla::SegmentButton class name with a widget object. Unless an accessible name is set, the name
 * is the button's text without mnemonic ampersands.
 */
#include "views/components/segment_button.h"

#include "views/components/mnemonic.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace vorla {

namespace {

class SegmentAccessible : public QAccessibleWidget
{
public:
    explicit SegmentAccessible(SegmentButton *button)
        : QAccessibleWidget(button, QAccessible::RadioButton)
    { }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && button()->accessibleName().isEmpty())
            return withoutMnemonic(button()->text());
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = button()->isChecked();
        return state;
    }

    QStringList actionNames() const override
    {
        // The press action comes first, ahead of whatever the base widget interface offers.
        return QStringList { pressAction() } + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &name) override
    {
        // Press goes through click(), so a checkable button toggles and emits its signals as on a
        // mouse click.
        if (name == pressAction())
            button()->click();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    SegmentButton *button() const { return static_cast<SegmentButton *>(widget()); }
};

QAccessibleInterface *accessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("vorla::SegmentButton") && object && object->isWidgetType())
        return new SegmentAccessible(static_cast<SegmentButton *>(object));
    return nullptr;
}

} // namespace

SegmentButton::SegmentButton(QWidget *parent)
    : QToolButton(parent)
{
    // The static initialiser runs the installation once, however many buttons are made.
    static const bool installed = (QAccessible::installFactory(accessibleFactory), true);
    Q_UNUSED(installed);
    setCheckable(true);
}

} // namespace vorla

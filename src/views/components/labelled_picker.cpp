#include "views/components/labelled_picker.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace vorla {

namespace {

class PickerAccessible : public QAccessibleWidget
{
public:
    explicit PickerAccessible(LabelledPicker *picker)
        : QAccessibleWidget(picker, QAccessible::ComboBox)
    { }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return picker()->currentText();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.hasPopup = true;
        return state;
    }

    QStringList actionNames() const override
    {
        return QStringList { showMenuAction(), pressAction() } + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &name) override
    {
        if (name == showMenuAction() || name == pressAction())
            picker()->showPopup();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    LabelledPicker *picker() const { return static_cast<LabelledPicker *>(widget()); }
};

QAccessibleInterface *accessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("vorla::LabelledPicker") && object && object->isWidgetType())
        return new PickerAccessible(static_cast<LabelledPicker *>(object));
    return nullptr;
}

} // namespace

LabelledPicker::LabelledPicker(QWidget *parent)
    : QComboBox(parent)
{
    static const bool installed = (QAccessible::installFactory(accessibleFactory), true);
    Q_UNUSED(installed);
}

} // namespace vorla

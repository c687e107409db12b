#include "views/components/labelled_picker.h"

#include <QLabel>

namespace vorla {

LabelledPicker::LabelledPicker(QWidget *parent)
    : QComboBox(parent)
{ }

void LabelledPicker::setHiddenLabel(const QString &text)
{
    if (!m_hiddenLabel) {
        // A sibling: the bridge looks for a picker's labels among its siblings.
        m_hiddenLabel = new QLabel(parentWidget());
        m_hiddenLabel->setObjectName(objectName() + QStringLiteral("Label"));
        m_hiddenLabel->setBuddy(this);
        m_hiddenLabel->hide();
    }
    m_hiddenLabel->setText(text);
}

QString LabelledPicker::hiddenLabel() const
{
    return m_hiddenLabel ? m_hiddenLabel->text() : QString();
}

} // namespace vorla

// A pop-up picker that a screen reader reads as its label ("Media", "Pressing for …") and
// the choice it shows. The accessibility bridge of this platform names a combo box by its
// current text and finds the label through the label whose buddy it is, so the label is
// never the picker's accessible name.
#pragma once

#include <QComboBox>

class QLabel;

namespace vorla {

class LabelledPicker : public QComboBox
{
    Q_OBJECT

public:
    explicit LabelledPicker(QWidget *parent = nullptr);

    // For a picker shown without a label of its own: a hidden label, beside the picker,
    // that names it to screen readers. The picker must have its final parent.
    void setHiddenLabel(const QString &text);
    QString hiddenLabel() const;

private:
    QLabel *m_hiddenLabel = nullptr;
};

} // namespace vorla

// A pop-up picker that a screen reader names by its label ("Media", "Pressing") and whose
// value is the choice it shows; a plain combo box on this platform is named by its value.
#pragma once

#include <QComboBox>

namespace vorla {

class LabelledPicker : public QComboBox
{
    Q_OBJECT

public:
    // The name is the picker's accessible name, else the text of the label whose buddy it is.
    explicit LabelledPicker(QWidget *parent = nullptr);
};

} // namespace vorla

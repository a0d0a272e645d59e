#pragma once

#include "app/QtText.h"
#include "form/FormLayout.h"

#include <QCheckBox>

// A three-state box as the form has it (ClickedState): it starts
// indeterminate and leaves that state for good. QCheckBox's own tristate
// cycle would go from unchecked back to indeterminate.
class OutputCheckBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    void nextCheckState() override
    {
        setCheckState(
            ToQtCheckState(ClickedState(ControlKind::ThreeStateCheckBox, FromQtCheckState(checkState()))));
    }
};

#pragma once

#include <QCheckBox>

// A check box that starts in the indeterminate state and leaves it for good:
// a click on an indeterminate or unchecked box checks it, a click on a checked
// box unchecks it. QCheckBox's own tristate cycle would go from unchecked back
// to indeterminate.
class OutputCheckBox : public QCheckBox {
public:
    explicit OutputCheckBox(const QString &text, QWidget *parent = nullptr) : QCheckBox(text, parent)
    {
        setCheckState(Qt::PartiallyChecked);
    }

protected:
    void nextCheckState() override
    {
        setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
};

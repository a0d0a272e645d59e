#pragma once

#include <QComboBox>
#include <QStyleOptionComboBox>
#include <QStylePainter>

// A drop-down list whose closed box shows a text too long for it cut short
// with an ellipsis; the list shows every entry whole.
class ElidingComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect textRect =
            style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, textRect.width());
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
};

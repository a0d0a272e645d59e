// Handlers of the card I/O: input monitor, outputs, siren, speaker, battery;
// and the window's access keys.
#include "MainUnit.h"

#include "DigitalOutputs.h"
#include "InputTexts.h"
#include "VendorCommands.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>

#include <array>

namespace {

std::array<QLabel *, 6> DigitalInputLabels(const TMainForm &form)
{
    return {form.DILabel0, form.DILabel1, form.DILabel2, form.DILabel3, form.DILabel4, form.DILabel5};
}

// In the order of the readings from AI_ReadAll.
std::array<QLabel *, 6> AnalogInputLabels(const TMainForm &form)
{
    return {form.lblTemp0, form.lblRH, form.lblADC0, form.lblADC1, form.lblADC2, form.lblADC3};
}

// Runs one read of the input monitor; if it fails, its box is unchecked
// (which stops the monitor unless the other box is checked) and the failure
// goes on to the window's guard.
template <typename Read>
void ReadOrUncheck(QCheckBox *box, Read read)
{
    try {
        read();
    } catch (...) {
        box->setChecked(false);
        throw;
    }
}

QString AccessKeyCaption(const QWidget *widget)
{
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    if (const auto *group = qobject_cast<const QGroupBox *>(widget))
        return group->title();
    return {};
}

// The item that is on, or else the first that takes the focus.
QAbstractButton *ItemToFocus(const QGroupBox &group)
{
    QAbstractButton *first = nullptr;
    for (QAbstractButton *item : group.findChildren<QAbstractButton *>()) {
        if (!item->isVisible() || !item->isEnabled() || item->focusPolicy() == Qt::NoFocus)
            continue;
        if (item->isChecked())
            return item;
        if (!first)
            first = item;
    }
    return first;
}

} // namespace

void TMainForm::PollCheckClick()
{
    PollTime->setEnabled(DICheck->isChecked() || cbADC->isChecked());
    for (QLabel *label : DigitalInputLabels(*this))
        label->clear();
    for (QLabel *label : AnalogInputLabels(*this))
        label->clear();
}

void TMainForm::PollTimeTimer()
{
    const int32_t card = SelectedCard();
    if (DICheck->isChecked()) {
        ReadOrUncheck(DICheck, [&] {
            uint8_t inputs = 0;
            cards_.DI_ReadAll(card, &inputs);
            const std::array<QLabel *, 6> labels = DigitalInputLabels(*this);
            for (int bit = 0; bit < int(labels.size()); ++bit)
                labels[size_t(bit)]->setText(DigitalInputText(bit, inputs));
        });
    }
    if (cbADC->isChecked()) {
        ReadOrUncheck(cbADC, [&] {
            double readings[6] = {0, 0, 0, 0, 0, 0};
            cards_.AI_ReadAll(card, readings);
            const std::array<QLabel *, 6> labels = AnalogInputLabels(*this);
            for (int index = 0; index < int(labels.size()); ++index)
                labels[size_t(index)]->setText(AnalogInputText(index, readings, DecimalSeparator()));
        });
    }
}

void TMainForm::DOWriteButtonClick()
{
    // An indeterminate box counts as off.
    const QCheckBox *const outputsByBit[] = {DOCheck0, DOCheck1, DOCheck2, DOCheck3, DOCheck4};
    std::array<bool, kDigitalOutputCount> on{};
    for (int bit = 0; bit < kDigitalOutputCount; ++bit)
        on[size_t(bit)] = outputsByBit[bit]->checkState() == Qt::Checked;
    cards_.DO_WriteAll(SelectedCard(), DigitalOutputValue(on));
}

void TMainForm::butBuzzerClick()
{
    const int item = rgVolumeItems->checkedId();
    if (item < 0 || size_t(item) >= kVolumeCommands.size())
        return;
    SendVendorCommand(cards_, SelectedCard(), kVolumeCommands[size_t(item)]);
}

void TMainForm::butEnableBatteryClick()
{
    SendVendorCommand(cards_, SelectedCard(), kEnableBatteryCommand);
}

void TMainForm::butDisableBatteryClick()
{
    SendVendorCommand(cards_, SelectedCard(), kDisableBatteryCommand);
}

QWidget *TMainForm::AccessKeyOwner(int key) const
{
    const QKeySequence wanted(QKeyCombination(Qt::AltModifier, Qt::Key(key)));
    for (QWidget *widget : findChildren<QWidget *>()) {
        if (widget->isVisible() && widget->isEnabled() &&
            QKeySequence::mnemonic(AccessKeyCaption(widget)) == wanted)
            return widget;
    }
    return nullptr;
}

// What Alt and the key do: a button is clicked (shown pressed for a moment,
// as Qt does for its own access keys); a group passes the focus to its item
// that is on.
void TMainForm::UseAccessKey(QWidget *owner)
{
    if (const auto *group = qobject_cast<QGroupBox *>(owner)) {
        if (QAbstractButton *item = ItemToFocus(*group))
            item->setFocus(Qt::ShortcutFocusReason);
    } else if (auto *button = qobject_cast<QAbstractButton *>(owner)) {
        button->animateClick();
    }
}

void TMainForm::keyPressEvent(QKeyEvent *event)
{
    // Keys that the focused control does not use end up here. A button, check
    // box or radio button takes no typed text, so a letter typed there is an
    // access key as with Alt held; either case will do.
    const bool plainKey = (event->modifiers() & ~Qt::ShiftModifier) == Qt::NoModifier;
    if (plainKey && qobject_cast<QAbstractButton *>(focusWidget())) {
        if (QWidget *owner = AccessKeyOwner(event->key())) {
            UseAccessKey(owner);
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    // Qt's own access key of a group box focuses the child focused last,
    // which need not be the item that is on.
    if (event->type() == QEvent::Shortcut) {
        if (auto *group = qobject_cast<QGroupBox *>(watched); group && !group->isCheckable()) {
            UseAccessKey(group);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

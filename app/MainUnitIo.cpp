// Handlers of the card I/O: input monitor, outputs, siren, speaker, battery.
#include "app/MainUnit.h"

#include "app/QtText.h"
#include "io/DigitalOutputs.h"
#include "io/InputTexts.h"
#include "io/VendorCommands.h"

#include <QButtonGroup>
#include <QCheckBox>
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
            const std::array<std::string, 6> texts = ReadDigitalInputTexts(cards_, card);
            const std::array<QLabel *, 6> labels = DigitalInputLabels(*this);
            for (size_t bit = 0; bit < labels.size(); ++bit)
                labels[bit]->setText(ToQString(texts[bit]));
        });
    }
    if (cbADC->isChecked()) {
        ReadOrUncheck(cbADC, [&] {
            const std::array<std::string, 6> texts = ReadAnalogInputTexts(cards_, card, DecimalSeparator());
            const std::array<QLabel *, 6> labels = AnalogInputLabels(*this);
            for (size_t index = 0; index < labels.size(); ++index)
                labels[index]->setText(ToQString(texts[index]));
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
    SendVolumeCommand(cards_, SelectedCard(), rgVolumeItems->checkedId());
}

void TMainForm::butEnableBatteryClick()
{
    SendVendorCommand(cards_, SelectedCard(), kEnableBatteryCommand);
}

void TMainForm::butDisableBatteryClick()
{
    SendVendorCommand(cards_, SelectedCard(), kDisableBatteryCommand);
}

#include "app/MainWindow.h"

#include "app/AccessKeys.h"
#include "app/CardLogView.h"
#include "app/ElidingComboBox.h"
#include "app/ErrorBox.h"
#include "app/FrameCachingGroupBox.h"
#include "app/OutputCheckBox.h"
#include "app/QtText.h"
#include "cards/CardTable.h"
#include "form/FormLayout.h"
#include "form/FormTexts.h"
#include "io/DigitalOutputs.h"
#include "io/VendorCommands.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <utility>

namespace {

constexpr QSize kClientSize{kClientWidth, kClientHeight};
// The selector keeps room for a name of this many characters at the least.
constexpr int kShortestCardComboChars = 24;

// Qt would keep the radio button focused last as the set's tab stop; this
// keeps the one that is on, also when it is chosen from code.
void MakeTabStopOfCheckedRadio(const QList<QAbstractButton *> &set)
{
    const auto update = [set] {
        for (QAbstractButton *radio : set)
            radio->setFocusPolicy(radio->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    };
    for (QAbstractButton *radio : set)
        QObject::connect(radio, &QAbstractButton::toggled, radio, update);
    update();
}

} // namespace


QtMainWindow::QtMainWindow(CardLibrary &cards, ExceptionPresenter showException, QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(ToQString(kMainFormCaption));
    QFont formFont = font();
    formFont.setPointSize(kFormFontPoints);
    setFont(formFont);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);

    BuildLayout();
    BuildWatchdogControls();
    BuildInputControls();
    BuildOutputControls();
    NameControls();
    SetFocusOrder();

    resize(kClientSize);
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());

    ReadDecimalSeparator();
    TMainForm::ExceptionPresenter presenter;
    if (showException)
        presenter = [showException](const std::string &message) { showException(ToQString(message)); };
    form_ = std::make_unique<TMainForm>(cards, *this, *WDGTime, *PollTime, std::move(presenter));
    ConnectHandlers();
}

QtMainWindow::~QtMainWindow() = default;

template <typename Widget>
Widget *QtMainWindow::Make(size_t row, QWidget *parent)
{
    const FormControl &control = kFormControls[row];
    const FormPlace &place = control.place;
    auto *widget = new Widget(ToQString(control.caption), parent);
    widget->setGeometry(place.left, place.top, place.width, place.height);
    Controls[row] = widget;
    return widget;
}

QLabel *QtMainWindow::FixedLabel(size_t row, QWidget *parent, int height)
{
    const FormControl &control = kFormControls[row];
    const FormPlace &place = control.place;
    height = std::max(height, place.height);
    auto *label = new QLabel(parent);
    label->setGeometry(place.left, place.top, place.width, height);
    const int width = place.width;
    const Qt::Alignment alignment =
        Qt::AlignLeft | (control.kind == ControlKind::BottomLabel ? Qt::AlignBottom : Qt::AlignTop);
    // A fixed size spares each new text a layout request to the parent, and
    // plain text the scan for markup: the texts are never rich.
    label->setFixedSize(width, height);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(alignment);
    Controls[row] = label;
    return label;
}

void QtMainWindow::BuildLayout()
{
    Panel2 = new QFrame(this);
    Panel2->setFixedHeight(kStripHeight);
    CardCombo = new ElidingComboBox(Panel2);
    CardCombo->setEditable(false);
    // Sized by the strip, not by its longest entry: a name may run to 256
    // characters. The closed box shows a long name cut short with an
    // ellipsis; the list and each entry's tool tip show it whole.
    CardCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    CardCombo->setMinimumContentsLength(kShortestCardComboChars);
    CardCombo->view()->setTextElideMode(Qt::ElideNone);
    auto *stripLayout = new QHBoxLayout(Panel2);
    // The selector sits 8 pixels in and stretches with the window.
    const FormPlace &combo = FormControlNamed("CardCombo").place;
    stripLayout->setContentsMargins(kCardComboLeft, combo.top, kCardComboRight,
                                    kStripHeight - combo.top - combo.height);
    stripLayout->addWidget(CardCombo);

    LogMemo = new CardLogView(this);

    ControlPanel = new QFrame(this);
    ControlPanel->setFixedWidth(kControlPanelWidth);

    Controls[FormControlIndex("Panel2")] = Panel2;
    Controls[FormControlIndex("CardCombo")] = CardCombo;
    Controls[FormControlIndex("LogMemo")] = LogMemo;
    Controls[FormControlIndex("ControlPanel")] = ControlPanel;

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(LogMemo, 1);
    body->addWidget(ControlPanel);

    auto *window = new QVBoxLayout(this);
    window->setContentsMargins(0, 0, 0, 0);
    window->setSpacing(0);
    window->addWidget(Panel2);
    window->addLayout(body, 1);

    WDGTime = new IntervalTimer(this);
    PollTime = new IntervalTimer(this);
}

void QtMainWindow::BuildWatchdogControls()
{
    QWidget *panel = ControlPanel;
    WDGIRQButton = Make<QPushButton>(FormControlIndex("WDGIRQButton"), panel);
    MostlySoftRestartRadio = Make<QRadioButton>(FormControlIndex("MostlySoftRestartRadio"), panel);
    SoftRestartRadio = Make<QRadioButton>(FormControlIndex("SoftRestartRadio"), panel);
    NoRestartRadio = Make<QRadioButton>(FormControlIndex("NoRestartRadio"), panel);
    NoRestartRadio->setChecked(true);
    DisableWDGCheck = Make<QCheckBox>(FormControlIndex("DisableWDGCheck"), panel);
    AbortButton = Make<QPushButton>(FormControlIndex("AbortButton"), panel);

    GoWDGButton = Make<QPushButton>(FormControlIndex("GoWDGButton"), panel);
    CancelWDGButton = Make<QPushButton>(FormControlIndex("CancelWDGButton"), panel);

    TempButton = Make<QPushButton>(FormControlIndex("TempButton"), panel);
    StatusButton = Make<QPushButton>(FormControlIndex("StatusButton"), panel);
    TempLabel = FixedLabel(FormControlIndex("TempLabel"), panel);
    StatusLabel = FixedLabel(FormControlIndex("StatusLabel"), panel);
}

void QtMainWindow::BuildInputControls()
{
    QWidget *panel = ControlPanel;
    DIGroup = Make<FrameCachingGroupBox>(FormControlIndex("DIGroup"), panel);
    QLabel **digitalLabels[] = {&DILabel0, &DILabel1, &DILabel2, &DILabel3, &DILabel4, &DILabel5};
    constexpr size_t firstDigitalLabel = FormControlIndex("DILabel0");
    for (size_t k = 0; k < 6; ++k)
        *digitalLabels[k] = FixedLabel(firstDigitalLabel + k, DIGroup);

    AIGroupBox = Make<FrameCachingGroupBox>(FormControlIndex("AIGroupBox"), panel);
    QLabel **analogLabels[] = {&lblTemp0, &lblRH, &lblADC0, &lblADC1, &lblADC2, &lblADC3};
    constexpr size_t firstAnalogLabel = FormControlIndex("lblTemp0");
    // 13 pixels fit the line of the stored 8-point font; a taller font
    // gets its full line height so that descenders are not cut.
    const int analogLabelHeight = AIGroupBox->fontMetrics().height();
    for (size_t k = 0; k < 6; ++k)
        *analogLabels[k] = FixedLabel(firstAnalogLabel + k, AIGroupBox, analogLabelHeight);

    // Each check box lies on its group's top edge and serves as its title.
    // The style would draw a group's own caption beside the box, so the
    // caption stays for screen readers only; the frame then starts at the top
    // and the box covers it. The box grows to fit its text in wider fonts.
    DICheck = Make<QCheckBox>(FormControlIndex("DICheck"), panel);
    cbADC = Make<QCheckBox>(FormControlIndex("cbADC"), panel);
    const std::pair<QGroupBox *, QCheckBox *> titled[] = {{DIGroup, DICheck}, {AIGroupBox, cbADC}};
    for (const auto &[group, title] : titled) {
        group->setAccessibleName(group->title());
        group->setTitle(QString());
        const int roomInGroup = group->width() - 2 * (title->x() - group->x());
        title->resize(std::clamp(title->sizeHint().width(), title->width(), roomInGroup), title->height());
        title->setAutoFillBackground(true);
        title->raise();
        // Opaque like the window behind it, so the ten-a-second label updates
        // repaint from the group down rather than from the window.
        group->setBackgroundRole(backgroundRole());
        group->setAutoFillBackground(true);
    }
}

void QtMainWindow::BuildOutputControls()
{
    QWidget *panel = ControlPanel;
    DOGroup = Make<QGroupBox>(FormControlIndex("DOGroup"), panel);
    // Created top to bottom; each box is the field named after its bit.
    QCheckBox **outputsByBit[] = {&DOCheck0, &DOCheck1, &DOCheck2, &DOCheck3, &DOCheck4};
    constexpr size_t firstOutput = FormControlIndex("DOCheck0");
    for (size_t row = 0; row < size_t(kDigitalOutputCount); ++row)
        *outputsByBit[kDigitalOutputBoxes[row].bit] = Make<OutputCheckBox>(firstOutput + row, DOGroup);
    DOWriteButton = Make<QPushButton>(FormControlIndex("DOWriteButton"), DOGroup);

    rgVolume = Make<QGroupBox>(FormControlIndex("rgVolume"), panel);
    rgVolumeItems = new QButtonGroup(rgVolume);
    // Qt lays the items out in the group's column itself.
    auto *items = new QVBoxLayout(rgVolume);
    for (size_t id = 0; id < kVolumeCommands.size(); ++id) {
        auto *item = new QRadioButton(ToQString(kFormControls[kFirstVolumeItem + id].caption), rgVolume);
        rgVolumeItems->addButton(item, int(id));
        items->addWidget(item);
        Controls[kFirstVolumeItem + id] = item;
    }
    rgVolumeItems->button(0)->setChecked(true);

    Button2 = Make<QPushButton>(FormControlIndex("Button2"), panel);

    GroupBox1 = Make<QGroupBox>(FormControlIndex("GroupBox1"), panel);
    butEnableBattery = Make<QPushButton>(FormControlIndex("butEnableBattery"), GroupBox1);
    butDisableBattery = Make<QPushButton>(FormControlIndex("butDisableBattery"), GroupBox1);
}

void QtMainWindow::NameControls()
{
    for (size_t row = 0; row < kFormControlCount; ++row)
        Controls[row]->setObjectName(ToQString(kFormControls[row].name));
}

void QtMainWindow::SetFocusOrder()
{
    // Tab leaves the log view instead of typing a tab into it.
    LogMemo->setTabChangesFocus(true);
    // Each set of radio buttons takes one place in the order: only the one
    // that is on is a tab stop, and the arrow keys move within the set.
    MakeTabStopOfCheckedRadio(rgVolumeItems->buttons());
    MakeTabStopOfCheckedRadio({SoftRestartRadio, MostlySoftRestartRadio, NoRestartRadio});
    // The table's controls that take the focus, in its order.
    QWidget *previous = nullptr;
    for (size_t row = 0; row < kFormControlCount; ++row) {
        if (!TakesFocus(kFormControls[row].kind))
            continue;
        if (previous)
            setTabOrder(previous, Controls[row]);
        previous = Controls[row];
    }
}

void QtMainWindow::ConnectHandlers()
{
    // Its access keys, and the volume group's, go by the form's rules.
    auto *accessKeys = new AccessKeys(this, *form_, Controls);
    accessKeys->WatchGroup(rgVolume);

    connect(LogMemo, &QPlainTextEdit::textChanged, this, [this] { form_->LogTextChanged(); });
    connect(CardCombo, &QComboBox::activated, this,
            [this] { form_->ControlActivated(FormControlIndex("CardCombo")); });
    for (size_t row = 0; row < kFormControlCount; ++row) {
        if (kFormControls[row].kind == ControlKind::PushButton) {
            connect(static_cast<QPushButton *>(Controls[row]), &QPushButton::clicked, this,
                    [this, row] { form_->ControlActivated(row); });
        }
    }
    // Checking or unchecking from code runs the handler too, as a click does.
    for (QCheckBox *pollBox : {DICheck, cbADC}) {
        const size_t row = size_t(std::find(Controls.begin(), Controls.end(), pollBox) - Controls.begin());
        connect(pollBox, &QCheckBox::toggled, this, [this, row] { form_->ControlActivated(row); });
    }
}

void QtMainWindow::ReadDecimalSeparator()
{
    decimalSeparator_ = DecimalSeparatorOf(QLocale());
}

void QtMainWindow::closeEvent(QCloseEvent *event)
{
    form_->Closing();
    event->accept();
}

void QtMainWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LocaleChange)
        ReadDecimalSeparator();
    QWidget::changeEvent(event);
}

// ------------------------------------------------------------ MainFormView

void QtMainWindow::SetCardList(const std::vector<std::string> &entries)
{
    CardCombo->clear();
    for (const std::string &entry : entries) {
        const QString text = ToQString(entry);
        CardCombo->addItem(text);
        CardCombo->setItemData(CardCombo->count() - 1, text, Qt::ToolTipRole);
    }
}

void QtMainWindow::SelectCard(int32_t index)
{
    CardCombo->setCurrentIndex(index);
}

int32_t QtMainWindow::SelectedCard() const
{
    return CardCombo->currentIndex();
}

bool QtMainWindow::IsChecked(size_t row) const
{
    if (const auto *box = qobject_cast<const QCheckBox *>(Controls[row]))
        return box->checkState() == Qt::Checked;
    const auto *button = qobject_cast<const QAbstractButton *>(Controls[row]);
    return button && button->isChecked();
}

void QtMainWindow::SetChecked(size_t row, bool checked)
{
    auto *button = qobject_cast<QAbstractButton *>(Controls[row]);
    const QSignalBlocker noHandler(button);
    button->setChecked(checked);
}

bool QtMainWindow::IsShown(size_t row) const
{
    return Controls[row]->isVisible() && Controls[row]->isEnabled();
}

void QtMainWindow::SetLabel(size_t row, std::string_view text)
{
    static_cast<QLabel *>(Controls[row])->setText(ToQString(text));
}

void QtMainWindow::ReplaceLog(std::string_view text)
{
    LogMemo->ReplaceText(text);
}

void QtMainWindow::AppendLog(std::string_view text)
{
    LogMemo->AppendText(text);
}

void QtMainWindow::ShowLogEnd()
{
    LogMemo->ShowEnd();
}

void QtMainWindow::HideControlPanel()
{
    ControlPanel->hide();
}

void QtMainWindow::PostShowNextError()
{
    QMetaObject::invokeMethod(this, [this] { form_->ShowNextError(); }, Qt::QueuedConnection);
}

void QtMainWindow::ShowErrorBox(const std::string &text)
{
    ::ShowErrorBox(this, ToQString(text));
}

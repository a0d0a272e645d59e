#include "app/MainUnit.h"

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

template <typename Widget>
Widget *Place(Widget *widget, const FormControl &control)
{
    const FormPlace &place = control.place;
    widget->setGeometry(place.left, place.top, place.width, place.height);
    return widget;
}

// A control of the table: its caption, on `parent` at its place.
template <typename Widget>
Widget *Make(const FormControl &control, QWidget *parent)
{
    return Place(new Widget(ToQString(control.caption), parent), control);
}

QLabel *FixedLabel(QWidget *parent, const FormControl &control, int height = 0)
{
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
    return label;
}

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

TMainForm::TMainForm(CardLibrary &cards, ExceptionPresenter showException, QWidget *parent)
    : QWidget(parent), ShowException(std::move(showException)), cards_(cards)
{
    if (!ShowException) {
        auto *errorBoxes = new ErrorBoxQueue(this);
        ShowException = [errorBoxes](const QString &message) { errorBoxes->Post(message); };
    }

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
    ConnectHandlers();

    resize(kClientSize);
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());

    ReadDecimalSeparator();
    SetCardLogRefreshHook([this](int32_t card) {
        if (card == SelectedCard())
            CardComboChange();
    });
    RunGuarded([this] { FormCreate(); });
}

TMainForm::~TMainForm()
{
    SetCardLogRefreshHook({});
}

void TMainForm::BuildLayout()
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

void TMainForm::BuildWatchdogControls()
{
    QWidget *panel = ControlPanel;
    WDGIRQButton = Make<QPushButton>(FormControlNamed("WDGIRQButton"), panel);
    MostlySoftRestartRadio = Make<QRadioButton>(FormControlNamed("MostlySoftRestartRadio"), panel);
    SoftRestartRadio = Make<QRadioButton>(FormControlNamed("SoftRestartRadio"), panel);
    NoRestartRadio = Make<QRadioButton>(FormControlNamed("NoRestartRadio"), panel);
    NoRestartRadio->setChecked(true);
    DisableWDGCheck = Make<QCheckBox>(FormControlNamed("DisableWDGCheck"), panel);
    AbortButton = Make<QPushButton>(FormControlNamed("AbortButton"), panel);

    GoWDGButton = Make<QPushButton>(FormControlNamed("GoWDGButton"), panel);
    CancelWDGButton = Make<QPushButton>(FormControlNamed("CancelWDGButton"), panel);

    TempButton = Make<QPushButton>(FormControlNamed("TempButton"), panel);
    StatusButton = Make<QPushButton>(FormControlNamed("StatusButton"), panel);
    TempLabel = FixedLabel(panel, FormControlNamed("TempLabel"));
    StatusLabel = FixedLabel(panel, FormControlNamed("StatusLabel"));
}

void TMainForm::BuildInputControls()
{
    QWidget *panel = ControlPanel;
    DIGroup = Make<FrameCachingGroupBox>(FormControlNamed("DIGroup"), panel);
    QLabel **digitalLabels[] = {&DILabel0, &DILabel1, &DILabel2, &DILabel3, &DILabel4, &DILabel5};
    constexpr size_t firstDigitalLabel = FormControlIndex("DILabel0");
    for (size_t k = 0; k < 6; ++k)
        *digitalLabels[k] = FixedLabel(DIGroup, kFormControls[firstDigitalLabel + k]);

    AIGroupBox = Make<FrameCachingGroupBox>(FormControlNamed("AIGroupBox"), panel);
    QLabel **analogLabels[] = {&lblTemp0, &lblRH, &lblADC0, &lblADC1, &lblADC2, &lblADC3};
    constexpr size_t firstAnalogLabel = FormControlIndex("lblTemp0");
    // 13 pixels fit the line of the stored 8-point font; a taller font
    // gets its full line height so that descenders are not cut.
    const int analogLabelHeight = AIGroupBox->fontMetrics().height();
    for (size_t k = 0; k < 6; ++k)
        *analogLabels[k] = FixedLabel(AIGroupBox, kFormControls[firstAnalogLabel + k], analogLabelHeight);

    // Each check box lies on its group's top edge and serves as its title.
    // The style would draw a group's own caption beside the box, so the
    // caption stays for screen readers only; the frame then starts at the top
    // and the box covers it. The box grows to fit its text in wider fonts.
    DICheck = Make<QCheckBox>(FormControlNamed("DICheck"), panel);
    cbADC = Make<QCheckBox>(FormControlNamed("cbADC"), panel);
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

void TMainForm::BuildOutputControls()
{
    QWidget *panel = ControlPanel;
    DOGroup = Make<QGroupBox>(FormControlNamed("DOGroup"), panel);
    // Created top to bottom; each box is the field named after its bit.
    QCheckBox **outputsByBit[] = {&DOCheck0, &DOCheck1, &DOCheck2, &DOCheck3, &DOCheck4};
    constexpr size_t firstOutput = FormControlIndex("DOCheck0");
    for (size_t row = 0; row < size_t(kDigitalOutputCount); ++row)
        *outputsByBit[kDigitalOutputBoxes[row].bit] =
            Make<OutputCheckBox>(kFormControls[firstOutput + row], DOGroup);
    DOWriteButton = Make<QPushButton>(FormControlNamed("DOWriteButton"), DOGroup);

    rgVolume = Make<QGroupBox>(FormControlNamed("rgVolume"), panel);
    rgVolumeItems = new QButtonGroup(rgVolume);
    // Qt lays the items out in the group's column itself.
    auto *items = new QVBoxLayout(rgVolume);
    for (size_t id = 0; id < kVolumeCommands.size(); ++id) {
        auto *item = new QRadioButton(ToQString(kFormControls[kFirstVolumeItem + id].caption), rgVolume);
        rgVolumeItems->addButton(item, int(id));
        items->addWidget(item);
    }
    rgVolumeItems->button(0)->setChecked(true);
    // Its access key focuses the selected item, not the item focused last.
    accessKeys_ = new AccessKeys(this);
    accessKeys_->WatchGroup(rgVolume);

    Button2 = Make<QPushButton>(FormControlNamed("Button2"), panel);

    GroupBox1 = Make<QGroupBox>(FormControlNamed("GroupBox1"), panel);
    butEnableBattery = Make<QPushButton>(FormControlNamed("butEnableBattery"), GroupBox1);
    butDisableBattery = Make<QPushButton>(FormControlNamed("butDisableBattery"), GroupBox1);
}

void TMainForm::NameControls()
{
    const std::pair<QObject *, const char *> named[] = {
        {LogMemo, "LogMemo"},
        {Panel2, "Panel2"},
        {CardCombo, "CardCombo"},
        {ControlPanel, "ControlPanel"},
        {WDGIRQButton, "WDGIRQButton"},
        {SoftRestartRadio, "SoftRestartRadio"},
        {MostlySoftRestartRadio, "MostlySoftRestartRadio"},
        {DisableWDGCheck, "DisableWDGCheck"},
        {NoRestartRadio, "NoRestartRadio"},
        {GoWDGButton, "GoWDGButton"},
        {CancelWDGButton, "CancelWDGButton"},
        {TempButton, "TempButton"},
        {StatusButton, "StatusButton"},
        {TempLabel, "TempLabel"},
        {StatusLabel, "StatusLabel"},
        {AbortButton, "AbortButton"},
        {DICheck, "DICheck"},
        {DIGroup, "DIGroup"},
        {DOGroup, "DOGroup"},
        {DOCheck0, "DOCheck0"},
        {DOCheck1, "DOCheck1"},
        {DOCheck2, "DOCheck2"},
        {DOCheck3, "DOCheck3"},
        {DOCheck4, "DOCheck4"},
        {DOWriteButton, "DOWriteButton"},
        {cbADC, "cbADC"},
        {AIGroupBox, "AIGroupBox"},
        {Button2, "Button2"},
        {rgVolume, "rgVolume"},
        {GroupBox1, "GroupBox1"},
        {butEnableBattery, "butEnableBattery"},
        {butDisableBattery, "butDisableBattery"},
    };
    for (const auto &[object, name] : named)
        object->setObjectName(QString::fromLatin1(name));
}

void TMainForm::SetFocusOrder()
{
    // Tab leaves the log view instead of typing a tab into it.
    LogMemo->setTabChangesFocus(true);
    // Each set of radio buttons takes one place in the order: only the one
    // that is on is a tab stop, and the arrow keys move within the set.
    const QList<QAbstractButton *> volumeItems = rgVolumeItems->buttons();
    MakeTabStopOfCheckedRadio(volumeItems);
    MakeTabStopOfCheckedRadio({SoftRestartRadio, MostlySoftRestartRadio, NoRestartRadio});
    // The table's controls that take the focus, in its order.
    QList<QWidget *> order;
    for (size_t row = 0; row < kFormControlCount; ++row) {
        if (!TakesFocus(kFormControls[row].kind))
            continue;
        if (row >= kFirstVolumeItem && row < kFirstVolumeItem + kVolumeCommands.size())
            order << volumeItems[qsizetype(row - kFirstVolumeItem)];
        else
            order << findChild<QWidget *>(ToQString(kFormControls[row].name));
    }
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void TMainForm::ConnectHandlers()
{
    connect(CardCombo, &QComboBox::activated, this, Guarded(&TMainForm::CardComboChange));
    connect(GoWDGButton, &QPushButton::clicked, this, Guarded(&TMainForm::GoWDGButtonClick));
    connect(CancelWDGButton, &QPushButton::clicked, this, Guarded(&TMainForm::CancelWDGButtonClick));
    connect(WDGIRQButton, &QPushButton::clicked, this, Guarded(&TMainForm::WDGIRQButtonClick));
    connect(AbortButton, &QPushButton::clicked, this, Guarded(&TMainForm::AbortButtonClick));
    connect(TempButton, &QPushButton::clicked, this, Guarded(&TMainForm::TempButtonClick));
    connect(StatusButton, &QPushButton::clicked, this, Guarded(&TMainForm::StatusButtonClick));
    // Checking or unchecking from code runs the handler too, as a click does.
    connect(DICheck, &QCheckBox::toggled, this, Guarded(&TMainForm::PollCheckClick));
    connect(cbADC, &QCheckBox::toggled, this, Guarded(&TMainForm::PollCheckClick));
    connect(DOWriteButton, &QPushButton::clicked, this, Guarded(&TMainForm::DOWriteButtonClick));
    connect(Button2, &QPushButton::clicked, this, Guarded(&TMainForm::butBuzzerClick));
    connect(butEnableBattery, &QPushButton::clicked, this, Guarded(&TMainForm::butEnableBatteryClick));
    connect(butDisableBattery, &QPushButton::clicked, this, Guarded(&TMainForm::butDisableBatteryClick));

    PollTime->setOnTimer(Guarded(&TMainForm::PollTimeTimer));
    WDGTime->setOnTimer(Guarded(&TMainForm::WDGPetTimer));
}

std::function<void()> TMainForm::Guarded(void (TMainForm::*handler)())
{
    return [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); };
}

void TMainForm::RunGuarded(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const std::exception &error) {
        ShowException(QString::fromUtf8(error.what()));
    } catch (...) {
        ShowException(QStringLiteral("Unknown error"));
    }
}

int32_t TMainForm::SelectedCard() const
{
    return CardCombo->currentIndex();
}

void TMainForm::ReadDecimalSeparator()
{
    decimalSeparator_ = DecimalSeparatorOf(QLocale());
}

void TMainForm::FormCreate()
{
    CardCombo->clear();
    // A new card table: whatever the view showed belongs to the old one.
    LogMemo->ShowText(QString());
    const std::vector<std::string> entries = EnumerateCards(cards_);
    if (entries.empty()) {
        ControlPanel->hide();
        LogMemo->ShowText(ToQString(kNoCardsMessage));
        return;
    }
    for (const std::string &entry : entries) {
        const QString text = ToQString(entry);
        CardCombo->addItem(text);
        CardCombo->setItemData(CardCombo->count() - 1, text, Qt::ToolTipRole);
    }
    CardCombo->setCurrentIndex(0);
    CardComboChange();
}

void TMainForm::CardComboChange()
{
    if (const TCardData *record = CardRecord(SelectedCard()))
        LogMemo->ShowLog(SelectedCard(), record->LogText);
    TempLabel->clear();
    StatusLabel->clear();
}

void TMainForm::FormCloseQuery()
{
    AbortEveryIrqWait(cards_);
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    RunGuarded([this] { FormCloseQuery(); });
    event->accept();
}

void TMainForm::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LocaleChange)
        ReadDecimalSeparator();
    QWidget::changeEvent(event);
}

#include "app/MainUnit.h"

#include "app/AccessKeys.h"
#include "app/CardLogView.h"
#include "app/ElidingComboBox.h"
#include "app/ErrorBox.h"
#include "app/FrameCachingGroupBox.h"
#include "app/OutputCheckBox.h"
#include "app/QtText.h"
#include "cards/CardTable.h"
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

// Window geometry at 96 dpi. The outer size 779 x 424 of the window leaves
// this client area inside a standard frame.
constexpr QSize kClientSize{763, 385};
constexpr int kStripHeight = 40;
constexpr int kControlPanelWidth = 537;
// The selector keeps room for a name of this many characters at the least.
constexpr int kShortestCardComboChars = 24;

const QString kNoCardsMessage =
    QStringLiteral("No cards found. The cards may not be installed, or they may be installed using a driver "
                   "other than TRAVOSK.sys.");

template <typename Widget>
Widget *Place(Widget *widget, int left, int top, int width, int height)
{
    widget->setGeometry(left, top, width, height);
    return widget;
}

QLabel *FixedLabel(QWidget *parent, int left, int top, int width, int height,
                   Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop)
{
    auto *label = Place(new QLabel(parent), left, top, width, height);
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

    setWindowTitle(QStringLiteral("Halvoric Sample #1"));
    QFont formFont = font();
    formFont.setPointSize(8);
    setFont(formFont);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);

    BuildLayout();
    BuildWatchdogControls();
    BuildInputControls();
    BuildOutputControls();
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
    stripLayout->setContentsMargins(8, 8, 7, 11);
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
    WDGIRQButton = Place(new QPushButton(QStringLiteral("Handle Watchdog IRQ"), panel), 8, 0, 153, 24);
    MostlySoftRestartRadio =
        Place(new QRadioButton(QStringLiteral("\"Mostly Soft\" Restart"), panel), 8, 24, 153, 16);
    SoftRestartRadio = Place(new QRadioButton(QStringLiteral("\"Soft\" Restart"), panel), 8, 40, 153, 16);
    NoRestartRadio = Place(new QRadioButton(QStringLiteral("Do Not Restart"), panel), 8, 56, 153, 16);
    NoRestartRadio->setChecked(true);
    DisableWDGCheck = Place(new QCheckBox(QStringLiteral("Disable Watchdog Timer"), panel), 8, 72, 153, 16);
    AbortButton = Place(new QPushButton(QStringLiteral("Abort IRQ Detect"), panel), 8, 96, 153, 25);

    GoWDGButton = Place(new QPushButton(QStringLiteral("Test Watchdog Timing"), panel), 8, 128, 153, 25);
    CancelWDGButton =
        Place(new QPushButton(QStringLiteral("Cancel Watchdog Timing"), panel), 8, 160, 153, 25);

    TempButton = Place(new QPushButton(QStringLiteral("Read Temp"), panel), 8, 192, 153, 25);
    StatusButton = Place(new QPushButton(QStringLiteral("Read Status"), panel), 8, 224, 153, 25);
    // The free row between the status button and the status label.
    TempLabel = FixedLabel(panel, 8, 256, 153, 17, Qt::AlignLeft | Qt::AlignBottom);
    StatusLabel = FixedLabel(panel, 8, 280, 153, 17, Qt::AlignLeft | Qt::AlignBottom);
}

void TMainForm::BuildInputControls()
{
    QWidget *panel = ControlPanel;
    DIGroup = Place(new FrameCachingGroupBox(QStringLiteral("Digital In"), panel), 168, 0, 153, 137);
    QLabel **digitalLabels[] = {&DILabel0, &DILabel1, &DILabel2, &DILabel3, &DILabel4, &DILabel5};
    for (int k = 0; k < 6; ++k)
        *digitalLabels[k] = FixedLabel(DIGroup, 8, 24 + 16 * k, 137, 17);

    AIGroupBox = Place(new FrameCachingGroupBox(QStringLiteral("Analog Inputs"), panel), 328, 0, 185, 137);
    QLabel **analogLabels[] = {&lblTemp0, &lblRH, &lblADC0, &lblADC1, &lblADC2, &lblADC3};
    // 13 pixels fit the line of the stored 8-point font; a taller font
    // gets its full line height so that descenders are not cut.
    const int analogLabelHeight = std::max(13, AIGroupBox->fontMetrics().height());
    for (int k = 0; k < 6; ++k)
        *analogLabels[k] = FixedLabel(AIGroupBox, 8, 24 + 16 * k, 169, analogLabelHeight);

    // Each check box lies on its group's top edge and serves as its title.
    // The style would draw a group's own caption beside the box, so the
    // caption stays for screen readers only; the frame then starts at the top
    // and the box covers it. The box grows to fit its text in wider fonts.
    DICheck = Place(new QCheckBox(QStringLiteral("Read Digital In"), panel), 176, 0, 97, 17);
    cbADC = Place(new QCheckBox(QStringLiteral("Read Analog Inputs"), panel), 336, 0, 153, 17);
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
    DOGroup = Place(new QGroupBox(QStringLiteral("Digital Out"), panel), 168, 144, 153, 137);
    // Created top to bottom; each box is the field named after its bit.
    QCheckBox **outputsByBit[] = {&DOCheck0, &DOCheck1, &DOCheck2, &DOCheck3, &DOCheck4};
    for (int row = 0; row < kDigitalOutputCount; ++row) {
        const DigitalOutputBox &output = kDigitalOutputBoxes[size_t(row)];
        *outputsByBit[output.bit] =
            Place(new OutputCheckBox(ToQString(output.caption), DOGroup), 8, 16 + 16 * row, 137, 17);
    }
    DOWriteButton = Place(new QPushButton(QStringLiteral("Write Digital Out"), DOGroup), 8, 104, 137, 25);

    rgVolume = Place(new QGroupBox(QStringLiteral(" Select &Volume "), panel), 328, 144, 185, 161);
    rgVolumeItems = new QButtonGroup(rgVolume);
    auto *items = new QVBoxLayout(rgVolume);
    for (int id = 0; id < int(kVolumeCommands.size()); ++id) {
        auto *item = new QRadioButton(ToQString(kVolumeCommands[size_t(id)].caption), rgVolume);
        rgVolumeItems->addButton(item, id);
        items->addWidget(item);
    }
    rgVolumeItems->button(0)->setChecked(true);
    // Its access key focuses the selected item, not the item focused last.
    accessKeys_ = new AccessKeys(this);
    accessKeys_->WatchGroup(rgVolume);

    Button2 = Place(new QPushButton(QStringLiteral("Control &Siren / Speaker"), panel), 328, 312, 185, 25);

    GroupBox1 = Place(new QGroupBox(QStringLiteral("Battery Powered"), panel), 168, 288, 153, 49);
    butEnableBattery =
        Place(new QPushButton(ToQString(kEnableBatteryCommand.caption), GroupBox1), 8, 16, 65, 25);
    butDisableBattery =
        Place(new QPushButton(ToQString(kDisableBatteryCommand.caption), GroupBox1), 80, 16, 65, 25);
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
    QList<QWidget *> order = {
        LogMemo,         CardCombo,      WDGIRQButton, SoftRestartRadio, MostlySoftRestartRadio,
        DisableWDGCheck, NoRestartRadio, GoWDGButton,  CancelWDGButton,  TempButton,
        StatusButton,    AbortButton,    DICheck,      DOCheck0,         DOCheck4,
        DOCheck3,        DOCheck1,       DOCheck2,     DOWriteButton,    cbADC,
        Button2,
    };
    for (QAbstractButton *item : volumeItems)
        order << item;
    order << butEnableBattery << butDisableBattery;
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
        LogMemo->ShowText(kNoCardsMessage);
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
    // The count is asked again: it may have changed since start-up. Bounded
    // like the card list, so a wild count cannot stall the close.
    const int32_t count = std::min(cards_.GetNumCards(), kMaxCardCount);
    for (int32_t card = 0; card < count; ++card)
        cards_.AbortRequest(card);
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

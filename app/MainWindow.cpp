#include "app/MainWindow.h"

#include "app/AccessKeys.h"
#include "app/CardLogView.h"
#include "app/ElidingComboBox.h"
#include "app/ErrorBox.h"
#include "app/FrameCachingGroupBox.h"
#include "app/OutputCheckBox.h"
#include "app/QtText.h"
#include "form/FormLayout.h"
#include "form/FormTexts.h"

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
#include <map>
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

// An item of a radio group: Qt lays it out in the group's column itself.
bool InRadioGroup(size_t row)
{
    const std::optional<size_t> parent = ParentRow(row);
    return parent && kFormControls[*parent].kind == ControlKind::RadioGroup;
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

    for (size_t row = 0; row < kFormControlCount; ++row)
        CreateControl(row);
    LayOutWindow();
    WidenCaptions();
    BindControls();
    SetFocusOrder();
    WDGTime = new IntervalTimer(this);
    PollTime = new IntervalTimer(this);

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

// A control of the table on its parent, with its caption, at its place (the
// strip, the log view, the panel and a radio group's items are placed by
// layouts instead), in its start state.
void QtMainWindow::CreateControl(size_t row)
{
    const FormControl &control = kFormControls[row];
    const std::optional<size_t> parentRow = ParentRow(row);
    QWidget *parent = parentRow ? Controls[*parentRow] : this;
    const QString caption = ToQString(control.caption);
    QWidget *widget = nullptr;
    switch (control.kind) {
    case ControlKind::Panel: widget = new QFrame(parent); break;
    case ControlKind::DropDownList: {
        auto *combo = new ElidingComboBox(parent);
        combo->setEditable(false);
        // Sized by the strip, not by its longest entry: a name may run to 256
        // characters. The closed box shows a long name cut short with an
        // ellipsis; the list and each entry's tool tip show it whole.
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(kShortestCardComboChars);
        combo->view()->setTextElideMode(Qt::ElideNone);
        widget = combo;
        break;
    }
    case ControlKind::Memo: widget = new CardLogView(parent); break;
    case ControlKind::PushButton: widget = new QPushButton(caption, parent); break;
    case ControlKind::RadioButton: widget = new QRadioButton(caption, parent); break;
    case ControlKind::CheckBox: widget = new QCheckBox(caption, parent); break;
    case ControlKind::ThreeStateCheckBox: widget = new OutputCheckBox(caption, parent); break;
    // A group without a caption of its own keeps its frame's picture (its
    // labels change ten times a second); a titled one draws directly.
    case ControlKind::GroupBox: widget = new FrameCachingGroupBox(caption, parent); break;
    case ControlKind::RadioGroup: {
        auto *group = new QGroupBox(caption, parent);
        new QVBoxLayout(group);
        radioGroups_[row] = new QButtonGroup(group);
        widget = group;
        break;
    }
    case ControlKind::Label:
    case ControlKind::BottomLabel: {
        auto *label = new QLabel(parent);
        // Plain text spares each new text the scan for markup: the texts are
        // never rich.
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft |
                            (control.kind == ControlKind::BottomLabel ? Qt::AlignBottom : Qt::AlignTop));
        widget = label;
        break;
    }
    }
    Controls[row] = widget;
    widget->setObjectName(ToQString(control.name));

    if (auto *box = qobject_cast<QCheckBox *>(widget))
        box->setCheckState(ToQtCheckState(StartState(row)));
    else if (auto *radio = qobject_cast<QRadioButton *>(widget))
        radio->setChecked(StartState(row) == CheckState::Checked);

    if (InRadioGroup(row)) {
        QButtonGroup *items = radioGroups_.at(*parentRow);
        items->addButton(static_cast<QRadioButton *>(widget), items->buttons().size());
        parent->layout()->addWidget(widget);
        return;
    }
    const FormPlace &place = control.place;
    if (auto *label = qobject_cast<QLabel *>(widget)) {
        // A fixed size spares each new text a layout request to the parent. A
        // label is at least a line of its font high, so that descenders are
        // not cut in a taller font than the stored one.
        label->setGeometry(place.left, place.top, place.width,
                           std::max(place.height, label->fontMetrics().height()));
        label->setFixedSize(label->size());
    } else if (parentRow) {
        widget->setGeometry(place.left, place.top, place.width, place.height);
    }
}

// The strip keeps its height, the control panel its width at the right
// edge, and the log view takes the rest; the selector sits in the strip at
// its margins and stretches with the window.
void QtMainWindow::LayOutWindow()
{
    auto *strip = static_cast<QFrame *>(Controls[FormControlIndex("Panel2")]);
    auto *panel = static_cast<QFrame *>(Controls[FormControlIndex("ControlPanel")]);
    strip->setFixedHeight(kStripHeight);
    panel->setFixedWidth(kControlPanelWidth);

    auto *stripLayout = new QHBoxLayout(strip);
    const FormPlace &combo = FormControlNamed("CardCombo").place;
    stripLayout->setContentsMargins(kCardComboLeft, combo.top, kCardComboRight,
                                    kStripHeight - combo.top - combo.height);
    stripLayout->addWidget(Controls[FormControlIndex("CardCombo")]);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(Controls[FormControlIndex("LogMemo")], 1);
    body->addWidget(panel);

    auto *window = new QVBoxLayout(this);
    window->setContentsMargins(0, 0, 0, 0);
    window->setSpacing(0);
    window->addWidget(strip);
    window->addLayout(body, 1);
}

// A check box or radio button placed by hand grows within its CaptionRoom to
// fit its text in the font in use. A check box that titles a group lies on
// the group's top edge: the style would draw the group's own caption beside
// it, so that caption stays for screen readers only; the frame then starts
// at the top and the box covers it.
void QtMainWindow::WidenCaptions()
{
    for (size_t row = 0; row < kFormControlCount; ++row) {
        if (!HasCaptionBox(kFormControls[row].kind) || InRadioGroup(row))
            continue;
        QWidget *button = Controls[row];
        button->resize(CaptionBoxWidth(button->width(), button->sizeHint().width(), CaptionRoom(row)),
                       button->height());
        const std::optional<size_t> titled = TitledGroup(row);
        if (!titled)
            continue;
        auto *group = static_cast<QGroupBox *>(Controls[*titled]);
        group->setAccessibleName(group->title());
        group->setTitle(QString());
        button->setAutoFillBackground(true);
        button->raise();
        // Opaque like the window behind it, so the ten-a-second label updates
        // repaint from the group down rather than from the window.
        group->setBackgroundRole(backgroundRole());
        group->setAutoFillBackground(true);
    }
}

// The named fields, for tests that drive the controls as an operator would.
void QtMainWindow::BindControls()
{
    const auto bind = [this](auto *&field, std::string_view name) {
        field =
            qobject_cast<std::remove_reference_t<decltype(field)>>(Controls[FindFormControl(name).value()]);
        Q_ASSERT(field);
    };
    bind(Panel2, "Panel2");
    bind(CardCombo, "CardCombo");
    bind(ControlPanel, "ControlPanel");
    bind(LogMemo, "LogMemo");
    bind(WDGIRQButton, "WDGIRQButton");
    bind(MostlySoftRestartRadio, "MostlySoftRestartRadio");
    bind(SoftRestartRadio, "SoftRestartRadio");
    bind(NoRestartRadio, "NoRestartRadio");
    bind(DisableWDGCheck, "DisableWDGCheck");
    bind(AbortButton, "AbortButton");
    bind(GoWDGButton, "GoWDGButton");
    bind(CancelWDGButton, "CancelWDGButton");
    bind(TempButton, "TempButton");
    bind(StatusButton, "StatusButton");
    bind(TempLabel, "TempLabel");
    bind(StatusLabel, "StatusLabel");
    bind(DIGroup, "DIGroup");
    bind(DICheck, "DICheck");
    bind(DILabel0, "DILabel0");
    bind(DILabel1, "DILabel1");
    bind(DILabel2, "DILabel2");
    bind(DILabel3, "DILabel3");
    bind(DILabel4, "DILabel4");
    bind(DILabel5, "DILabel5");
    bind(AIGroupBox, "AIGroupBox");
    bind(cbADC, "cbADC");
    bind(lblTemp0, "lblTemp0");
    bind(lblRH, "lblRH");
    bind(lblADC0, "lblADC0");
    bind(lblADC1, "lblADC1");
    bind(lblADC2, "lblADC2");
    bind(lblADC3, "lblADC3");
    bind(DOGroup, "DOGroup");
    bind(DOCheck0, "DOCheck0");
    bind(DOCheck1, "DOCheck1");
    bind(DOCheck2, "DOCheck2");
    bind(DOCheck3, "DOCheck3");
    bind(DOCheck4, "DOCheck4");
    bind(DOWriteButton, "DOWriteButton");
    bind(rgVolume, "rgVolume");
    bind(Button2, "Button2");
    bind(GroupBox1, "GroupBox1");
    bind(butEnableBattery, "butEnableBattery");
    bind(butDisableBattery, "butDisableBattery");
    rgVolumeItems = radioGroups_.at(FormControlIndex("rgVolume"));
}

void QtMainWindow::SetFocusOrder()
{
    // Tab leaves the log view instead of typing a tab into it.
    LogMemo->setTabChangesFocus(true);
    // Each set of radio buttons takes one place in the order: only the one
    // that is on is a tab stop, and the arrow keys move within the set.
    for (size_t first = 0; first < kFormControlCount; ++first) {
        if (!FirstOfRadioSet(first))
            continue;
        QList<QAbstractButton *> set;
        for (size_t row = first; row < kFormControlCount; ++row)
            if (InSameRadioSet(first, row))
                set << static_cast<QAbstractButton *>(Controls[row]);
        MakeTabStopOfCheckedRadio(set);
    }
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
    // A check box's handler runs on every change of its state: a click, a
    // key, or setChecked from outside the form (a test). The form's own
    // SetChecked blocks this signal and runs the handler itself.
    for (size_t row = 0; row < kFormControlCount; ++row) {
        if (kFormControls[row].kind == ControlKind::CheckBox) {
            connect(static_cast<QCheckBox *>(Controls[row]), &QCheckBox::toggled, this,
                    [this, row] { form_->ControlActivated(row); });
        }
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
    QMetaObject::invokeMethod(
        this, [this] { form_->ShowNextError(); }, Qt::QueuedConnection);
}

void QtMainWindow::ShowErrorBox(const std::string &text)
{
    ::ShowErrorBox(this, ToQString(text));
}

bool QtMainWindow::AskYesNo(const std::string &text)
{
    return ::AskYesNo(this, ToQString(text));
}

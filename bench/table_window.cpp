// The second floor for the start-up benchmark: the main window's controls,
// each created plainly from the control table at its place with its caption,
// in a window of the main window's size and font, ending after the first
// paint. No card library, no handlers, no layouts: what showing the same
// controls costs at the least.
#include "bench/FirstPaintQuit.h"
#include "form/FormLayout.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QWidget>

#include <array>
#include <cstddef>

namespace {

QWidget *Create(const FormControl &control, QWidget *parent)
{
    const QString caption = QString::fromUtf8(control.caption.data(), qsizetype(control.caption.size()));
    switch (control.kind) {
    case ControlKind::Panel: return new QFrame(parent);
    case ControlKind::DropDownList: return new QComboBox(parent);
    case ControlKind::Memo: return new QPlainTextEdit(parent);
    case ControlKind::PushButton: return new QPushButton(caption, parent);
    case ControlKind::RadioButton: return new QRadioButton(caption, parent);
    case ControlKind::CheckBox: return new QCheckBox(caption, parent);
    case ControlKind::ThreeStateCheckBox: {
        auto *box = new QCheckBox(caption, parent);
        box->setCheckState(Qt::PartiallyChecked);
        return box;
    }
    case ControlKind::GroupBox:
    case ControlKind::RadioGroup: return new QGroupBox(caption, parent);
    case ControlKind::Label:
    case ControlKind::BottomLabel: return new QLabel(caption, parent);
    }
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    FirstPaintQuit firstPaint(app);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Table window"));
    QFont font = window.font();
    font.setPointSize(kFormFontPoints);
    window.setFont(font);
    std::array<QWidget *, kFormControlCount> created{};
    for (size_t row = 0; row < kFormControlCount; ++row) {
        const FormControl &control = kFormControls[row];
        const std::optional<size_t> parentRow = ParentRow(row);
        QWidget *parent = parentRow ? created[*parentRow] : &window;
        QWidget *widget = Create(control, parent);
        const FormPlace &place = control.place;
        widget->setGeometry(place.left, place.top, place.width, place.height);
        created[row] = widget;
    }
    window.resize(kClientWidth, kClientHeight);
    window.show();
    return app.exec();
}

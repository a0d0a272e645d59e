#pragma once

#include "form/FormLayout.h"

#include <QObject>

#include <array>

class QGroupBox;
class QWidget;
class TMainForm;

// Access keys of the main window (the character after "&" in a caption), as
// the form decides them: they also work without Alt while the focus is on a
// control that takes no typed text, and a radio group's key focuses one of
// its items. Qt's own handling would focus the item focused last.
class AccessKeys : public QObject {
    Q_OBJECT

public:
    using Controls = std::array<QWidget *, kFormControlCount>;

    // Watches the window's unused key presses.
    AccessKeys(QWidget *window, const TMainForm &form, const Controls &controls);

    // Takes over the access key of this group of items.
    void WatchGroup(QGroupBox *group);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Uses the access key; false when no shown control has it.
    bool Use(char32_t key);

    QWidget *window_;
    const TMainForm &form_;
    const Controls &controls_;
};

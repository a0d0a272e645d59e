#include "app/AccessKeys.h"

#include "form/MainForm.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QKeyEvent>
#include <QKeySequence>

#include <algorithm>

namespace {

// The character a key's code stands for (a letter's is its capital), or 0
// for a key without one.
char32_t KeyCharacter(int key)
{
    return key > 0 && key < Qt::Key_Escape ? char32_t(key) : 0;
}

} // namespace

AccessKeys::AccessKeys(QWidget *window, const TMainForm &form, const Controls &controls)
    : QObject(window), window_(window), form_(form), controls_(controls)
{
    window->installEventFilter(this);
}

void AccessKeys::WatchGroup(QGroupBox *group)
{
    group->installEventFilter(this);
}

// A button is clicked (shown pressed for a moment, as Qt does for its own
// access keys); a group passes the focus to its item.
bool AccessKeys::Use(char32_t key)
{
    const std::optional<TMainForm::AccessKeyUse> use = form_.AccessKey(key);
    if (!use)
        return false;
    QWidget *control = controls_[use->row];
    if (use->focus)
        control->setFocus(Qt::ShortcutFocusReason);
    else if (auto *button = qobject_cast<QAbstractButton *>(control))
        button->animateClick();
    return true;
}

bool AccessKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched == window_) {
        // Keys the focused control did not use reach the window; a letter
        // typed on a control that takes no typed text is an access key as
        // with Alt held.
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool plainKey = (key->modifiers() & ~Qt::ShiftModifier) == Qt::NoModifier;
        const auto focused = std::find(controls_.begin(), controls_.end(), window_->focusWidget());
        if (plainKey && focused != controls_.end() &&
            TMainForm::TakesBareAccessKeys(size_t(focused - controls_.begin())) && Use(KeyCharacter(key->key())))
            return true;
    } else if (event->type() == QEvent::Shortcut) {
        // Alt and a group's key: Qt's shortcut for the group's title.
        const auto *shortcut = static_cast<QShortcutEvent *>(event);
        auto *group = qobject_cast<QGroupBox *>(watched);
        if (group && !group->isCheckable() && Use(KeyCharacter(shortcut->key()[0].key())))
            return true;
    }
    return QObject::eventFilter(watched, event);
}

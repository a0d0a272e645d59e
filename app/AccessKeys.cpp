#include "app/AccessKeys.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QKeyEvent>
#include <QKeySequence>

namespace {

QString Caption(const QWidget *widget)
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

AccessKeys::AccessKeys(QWidget *window) : QObject(window), window_(window)
{
    window->installEventFilter(this);
}

void AccessKeys::WatchGroup(QGroupBox *group)
{
    group->installEventFilter(this);
}

QWidget *AccessKeys::Owner(int key) const
{
    const QKeySequence wanted(QKeyCombination(Qt::AltModifier, Qt::Key(key)));
    for (QWidget *widget : window_->findChildren<QWidget *>()) {
        if (widget->isVisible() && widget->isEnabled() && QKeySequence::mnemonic(Caption(widget)) == wanted)
            return widget;
    }
    return nullptr;
}

// What Alt and the key do: a button is clicked (shown pressed for a moment,
// as Qt does for its own access keys); a group passes the focus to its item
// that is on.
void AccessKeys::Use(QWidget *owner)
{
    if (const auto *group = qobject_cast<QGroupBox *>(owner)) {
        if (QAbstractButton *item = ItemToFocus(*group))
            item->setFocus(Qt::ShortcutFocusReason);
    } else if (auto *button = qobject_cast<QAbstractButton *>(owner)) {
        button->animateClick();
    }
}

bool AccessKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched == window_) {
        // Keys the focused control did not use reach the window. A button,
        // check box or radio button takes no typed text, so a letter typed
        // there is an access key as with Alt held.
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool plainKey = (key->modifiers() & ~Qt::ShiftModifier) == Qt::NoModifier;
        if (plainKey && qobject_cast<QAbstractButton *>(window_->focusWidget())) {
            if (QWidget *owner = Owner(key->key())) {
                Use(owner);
                return true;
            }
        }
    } else if (event->type() == QEvent::Shortcut) {
        if (auto *group = qobject_cast<QGroupBox *>(watched); group && !group->isCheckable()) {
            Use(group);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

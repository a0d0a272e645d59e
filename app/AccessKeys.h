#pragma once

#include <QObject>

class QGroupBox;
class QWidget;

// Access keys of a window (the character after "&" in a caption) that also
// work without Alt while the focus is on a control that takes no typed text
// (push button, check box, radio button), either case. A group box's access
// key passes the focus to its item that is on, rather than to the item
// focused last as Qt would.
class AccessKeys : public QObject {
    Q_OBJECT

public:
    // Watches the window's unused key presses.
    explicit AccessKeys(QWidget *window);

    // Takes over the access key of this group of items.
    void WatchGroup(QGroupBox *group);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *Owner(int key) const;
    static void Use(QWidget *owner);

    QWidget *window_;
};

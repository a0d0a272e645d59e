#pragma once

#include <QObject>
#include <QString>

#include <deque>

class QWidget;

// ErrorBoxText and ApplicationTitle of form/FormTexts.h, for Qt's strings.
QString ErrorBoxText(const QString &message);

QString ApplicationTitle(const QString &programFileName);

// The title of the running program.
QString ApplicationTitle();

// A modal error box (error icon, one OK button) captioned with the
// application title, its text shown literally.
void ShowErrorBox(QWidget *parent, const QString &message);

// Shows failures in error boxes, each once the handler that failed has
// returned: Qt delivers no tick of a timer whose handler is still running, so
// a box opened inside a tick would stop that timer while it is open. One box
// is open at a time; the next waits for it, and a message that is already
// waiting last is not queued twice (a timer that fails at every tick).
class ErrorBoxQueue : public QObject {
    Q_OBJECT

public:
    explicit ErrorBoxQueue(QWidget *parent);

    void Post(const QString &message);

private:
    void ShowNext();

    QWidget *parent_;
    std::deque<QString> waiting_;
    bool open_ = false;
};

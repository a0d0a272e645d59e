#pragma once

// For the start-up benchmark's programs: once the first window has been
// painted, print the steady clock's reading in nanoseconds on stdout and quit.
// The runner compares it with its own reading taken just before it started
// the process (both are CLOCK_MONOTONIC).

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <chrono>
#include <cstdio>

class FirstPaintQuit : public QObject {
public:
    explicit FirstPaintQuit(QCoreApplication &app) : QObject(&app) { app.installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!painted_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget *>(watched)->isWindow()) {
            painted_ = true;
            // Queued: runs after the whole paint pass, children included, has
            // been flushed to the window.
            QMetaObject::invokeMethod(this, &FirstPaintQuit::Report, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void Report()
    {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        std::printf("%lld\n", static_cast<long long>(std::chrono::nanoseconds(now).count()));
        std::fflush(stdout);
        QCoreApplication::quit();
    }

    bool painted_ = false;
};

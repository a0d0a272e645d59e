#pragma once

#include "form/TimerRules.h"

#include <QObject>
#include <QTimer>

// The window's interval timer on a QTimer; TimerRules holds its rules.
class IntervalTimer : public QObject, public TimerRules {
    Q_OBJECT

public:
    explicit IntervalTimer(QObject *parent = nullptr);

protected:
    bool startSystemTimer(std::chrono::milliseconds interval) override;
    void stopSystemTimer() override;

private:
    QTimer timer_;
};

#include "app/IntervalTimer.h"

IntervalTimer::IntervalTimer(QObject *parent) : QObject(parent)
{
    // Precise, so a 1000 ms period is 1000 ms and not anywhere within 5 %.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
}

bool IntervalTimer::startSystemTimer(std::chrono::milliseconds interval)
{
    timer_.start(interval);
    return timer_.isActive() && timer_.timerId() > 0;
}

void IntervalTimer::stopSystemTimer()
{
    timer_.stop();
}

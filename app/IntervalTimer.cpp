#include "app/IntervalTimer.h"

IntervalTimer::IntervalTimer(QObject *parent) : QObject(parent)
{
    // Precise, so a 1000 ms period is 1000 ms and not anywhere within 5 %.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
}

bool IntervalTimer::startSystemTimer(std::chrono::milliseconds interval)
{
    m_timer.start(interval);
    return m_timer.isActive() && m_timer.timerId() > 0;
}

void IntervalTimer::stopSystemTimer()
{
    m_timer.stop();
}

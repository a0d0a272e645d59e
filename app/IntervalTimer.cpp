#include "app/IntervalTimer.h"

#include <limits>
#include <stdexcept>

IntervalTimer::IntervalTimer(QObject *parent) : QObject(parent)
{
    // Precise, so a 1000 ms period is 1000 ms and not anywhere within 5 %.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &IntervalTimer::tick);
}

void IntervalTimer::setOnTimer(std::function<void()> handler)
{
    m_onTimer = std::move(handler);
    if (m_enabled)
        restart();
}

void IntervalTimer::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (enabled)
        restart();
    else
        m_timer.stop();
}

void IntervalTimer::setInterval(std::chrono::milliseconds interval)
{
    if (interval == m_interval)
        return;
    m_interval = interval;
    if (m_enabled)
        restart();
}

void IntervalTimer::restart()
{
    // QTimer takes its interval as an int and would silently truncate a
    // larger one; a negative one it refuses with only a warning. Both count
    // as a timer that cannot be had, as does a start that does not take.
    const bool inRange = m_interval.count() >= 0 && m_interval.count() <= std::numeric_limits<int>::max();
    if (inRange) {
        m_timer.start(m_interval);
        if (m_timer.isActive() && m_timer.timerId() > 0)
            return;
    }
    m_timer.stop();
    m_enabled = false;
    throw std::runtime_error("Not enough timers available");
}

void IntervalTimer::tick()
{
    // A handler may replace itself (the timing test switches from petting to
    // waiting inside a tick); call a copy so its captures outlive the call.
    if (const std::function<void()> handler = m_onTimer)
        handler();
}

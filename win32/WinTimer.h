#pragma once

#include "form/TimerRules.h"

#include <windows.h>

// The window's interval timer on SetTimer: WM_TIMER comes through the message
// loop once the running handler has returned, and is not queued twice.
class WinTimer : public TimerRules {
public:
    WinTimer(HWND window, UINT_PTR id) : window_(window), id_(id) {}
    ~WinTimer() override { KillTimer(window_, id_); }
    WinTimer(const WinTimer &) = delete;
    WinTimer &operator=(const WinTimer &) = delete;

    UINT_PTR Id() const { return id_; }
    // WM_TIMER with this timer's id arrived.
    void Tick() { tick(); }

protected:
    bool startSystemTimer(std::chrono::milliseconds interval) override
    {
        // SetTimer on a running id restarts its period.
        return SetTimer(window_, id_, UINT(interval.count()), nullptr) != 0;
    }
    void stopSystemTimer() override { KillTimer(window_, id_); }

private:
    HWND window_;
    UINT_PTR id_;
};

#!/usr/bin/env bash
# The Windows window's watchdog timing test under wine on one simulated card,
# three runs: how far each pet falls from 1000 ms after the step before it,
# and how long after the time-out (2000 ms after the last pet) the window's
# status read meets it; the worst of each. The simulator's trace lines are
# stamped as they appear, every 20 ms, which bounds the figures' resolution;
# on a busy machine the stamping itself lags, so measure on a quiet one.
# The build's architecture picks the wine (i686: wine's 32-bit layer).
# Usage: bench/win32/timing.sh [Windows build dir]   (default build-windows/x64)
set -uo pipefail
source "$(dirname "$0")/bench_program.sh"
bench_program "${1:-}" halvoric-sample travosk
source "$top/tests/win32/wine_session.sh"
wine_session_start "$build/bench-artifacts" "$build/wineprefix-window"
# The control places and the trace helpers of the end-to-end session.
source "$top/tests/e2e/window_scenario.sh"
indicator_offset=7

start_windows_program "$program" "$build/bin/sim" TRAVOSK_SIM=cards=1 TRAVOSK_SIM_TRACE=1
find_window 40 || { echo "the window did not map"; exit 1; }
xdotool windowactivate --sync "$window" 2>/dev/null
expect_trace 0 'card 0: watchdog initialised\r?$' "card 0 initialised" >/dev/null || exit 1

worst_step=0 worst_detection=0
for run in 1 2 3; do
    mark=$(trace_length)
    press GoWDGButton
    expect_trace "$mark" 'card 0: watchdog started\r?$' "run $run: watchdog started" >/dev/null || exit 1
    previous=$last_line
    for pet in 1 2 3; do
        expect_trace "$last_line_no" 'card 0: watchdog petted\r?$' "run $run: pet $pet" 2500 >/dev/null || exit 1
        step=$(interval_ms "$previous" "$last_line")
        deviation=$((step > 1000 ? step - 1000 : 1000 - step))
        ((deviation > worst_step)) && worst_step=$deviation
        previous=$last_line
    done
    expect_trace "$last_line_no" 'card 0: watchdog timed out at' "run $run: time-out" 3500 >/dev/null || exit 1
    detection=$(($(interval_ms "$previous" "$last_line") - 2000))
    ((detection > worst_detection)) && worst_detection=$detection
    echo "run $run: last step $step ms, time-out met $detection ms after it happened"
done
echo "RESULT win32 timing test step, worst deviation, $arch under wine (ms)|$worst_step|1000|-|-"
echo "RESULT win32 timing test time-out detection delay, $arch under wine (ms)|$worst_detection|2000|-|-"

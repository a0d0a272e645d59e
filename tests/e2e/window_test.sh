#!/usr/bin/env bash
# The program on three simulated cards (card 1 fails its name query) under a
# private Xvfb, driven through its window as an operator would: the session
# of window_scenario.sh, which the Windows window goes through as well.
#
# Usage: window_test.sh PROGRAM X11_CLOSE ARTIFACT_DIR
set -uo pipefail
program=$1
x11_close=$2
source "$(dirname "$0")/session.sh"
session_start "$3"
start_xvfb

source "$(dirname "$0")/window_scenario.sh"

# The sound items are laid out one under the other in rgVolume (328, 144):
# item k's row is centred 34 + 18 k pixels below the group's top.
place[SirenLoudestItem]="336 190 150 14"
indicator_offset=8
shot_prefix=
close_wait=5
run_name="e2e window run"

# An exception in a handler opens an error box, which takes the window's
# input: report it, keep its picture, and close it to go on.
check_no_error_box() {
    local box
    box=$(other_windows | head -n 1)
    [ -z "$box" ] && return 0
    fail "an error box is open after: $1 (see $artifacts/error-box.png)"
    import -window "$box" "$artifacts/error-box.png"
    eval "$(xdotool getwindowgeometry --shell "$box" | sed 's/^/box_/')"
    xdotool mousemove --sync $((box_X + 20)) $((box_Y + 20)) key Return
    sleep 0.3
}

start_program "$program" 'TRAVOSK_SIM=cards=3;card1.namestatus=9' TRAVOSK_SIM_TRACE=1
started_at=$(now_us)
if ! find_window 15; then
    fail "the main window did not map"
    cat "$trace"
    exit 1
fi
note "window $window at $win_x,$win_y, ${win_width}x$win_height"
check "client area is 763 x 385 at start" test "$win_width x $win_height" = "763 x 385"

scenario_start
scenario_timing_test
scenario_readings
scenario_irq_wait
scenario_outputs
scenario_sound_and_battery
scenario_input_monitor
scenario_close
scenario_end

#!/usr/bin/env bash
# halvoric-sample.exe under wine on three simulated cards (card 1 fails its
# name query), driven through its window as an operator would: the session of
# tests/e2e/window_scenario.sh, which the Linux window goes through as well,
# with the card list opened and pictured after the start.
#
# Usage: window_test.sh PROGRAM.exe SIM_DIR X11_CLOSE ARTIFACT_DIR WINE_PREFIX
set -uo pipefail
exe=$1
sim=$2
x11_close=$3
source "$(dirname "$0")/wine_session.sh"
wine_session_start "$4" "$5"

source "$(dirname "$0")/../e2e/window_scenario.sh"

place[SirenLoudestItem]="336 181 169 17" # rgVolume at 328, 144; item 1
indicator_offset=7
shot_prefix=win32-
close_wait=10
run_name="wine window run"

# Windows of the program other than the main window: error boxes.
error_box() { xdotool search --onlyvisible --name '^Halvoric-sample$' 2>/dev/null | head -n 1; }

check_no_error_box() {
    local box
    box=$(error_box)
    [ -z "$box" ] && return 0
    fail "an error box is open after: $1 (see $artifacts/win32-error-box.png)"
    import -window root "$artifacts/win32-error-box.png"
    xdotool windowactivate --sync "$box" key Return
    sleep 0.3
}

start_windows_program "$exe" "$sim" 'TRAVOSK_SIM=cards=3;card1.namestatus=9' TRAVOSK_SIM_TRACE=1
started_at=$(now_us)
if ! find_window 40; then
    fail "the main window did not map"
    cat "$trace" "$work/stdout"
    exit 1
fi
note "window $window at $win_x,$win_y, ${win_width}x$win_height, mapped after $((($(now_us) - started_at) / 1000)) ms"
check "client area is 763 x 385 at 96 dpi" test "$win_width x $win_height" = "763 x 385"
# Keys go to the focused window: the window manager's, here.
xdotool windowactivate --sync "$window" 2>/dev/null

sleep 0.2
scenario_start
check "the log view shows the help text" test "$(ink "$shot_file" 4 44 200 60)" -gt 0

# The card list: open the selector, picture it, and close it again.
click_window 380 18
sleep 0.5
import -window root "$artifacts/win32-card-list.png"
type_keys Escape
sleep 0.2

scenario_timing_test
scenario_readings
scenario_irq_wait
scenario_outputs
scenario_sound_and_battery
scenario_input_monitor
scenario_close
scenario_end

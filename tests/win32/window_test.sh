#!/usr/bin/env bash
# halvoric-sample.exe under wine64 on three simulated cards (card 1 fails its
# name query), driven through its window as an operator would: the card
# list, the timing test, the IRQ wait, temperature and status, outputs, siren
# and battery, the input monitor, then closing the window. Each card action
# is checked against the simulator's trace, readings through screenshots.
#
# Usage: window_test.sh PROGRAM.exe SIM_DIR X11_CLOSE ARTIFACT_DIR WINE_PREFIX
set -uo pipefail
exe=$1
sim=$2
x11_close=$3
source "$(dirname "$0")/wine_session.sh"
wine_session_start "$4" "$5"

# Places of the controls (left, top, width, height), relative to the control
# panel; those inside a group box include the group's place.
declare -A place=(
    [WDGIRQButton]="8 0 153 24"
    [SoftRestartRadio]="8 40 153 16"
    [DisableWDGCheck]="8 72 153 16"
    [AbortButton]="8 96 153 25"
    [GoWDGButton]="8 128 153 25"
    [TempButton]="8 192 153 25"
    [StatusButton]="8 224 153 25"
    [DICheck]="176 0 97 17"
    [cbADC]="336 0 153 17"
    [DOCheck4]="176 176 137 17"       # "TTL Out 1", DOGroup at 168, 144
    [DOCheck1]="176 208 137 17"       # "FET Out 0"
    [DOWriteButton]="176 248 137 25"
    [butEnableBattery]="176 304 65 25" # GroupBox1 at 168, 288
    [butDisableBattery]="248 304 65 25"
    [Button2]="328 312 185 25"
    [SirenLoudestItem]="336 181 169 17" # rgVolume at 328, 144; item 1
)
readonly digital_labels="176 24 137 96"
readonly analog_labels="336 24 169 93"
readonly temp_label="8 256 153 17"
readonly status_label="8 280 153 17"

press() {
    local left top width height
    read -r left top width height <<<"${place[$1]}"
    case $1 in
        *Check* | *Radio* | cbADC | *Item) click_panel $((left + 7)) $((top + height / 2)) ;;
        *) click_panel $((left + width / 2)) $((top + height / 2)) ;;
    esac
}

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

expect_trace() {
    local found
    if found=$(await_trace "$1" "$2" "${4:-3000}"); then
        last_line_no=${found%%:*}
        last_line=${found#*:}
        pass "$3"
        return 0
    fi
    fail "$3: no trace line /$2/"
    return 1
}

within() {
    if (($3 >= $1 && $3 <= $2)); then pass "$4: $3 ms"; else fail "$4: $3 ms, not $1 to $2 ms"; fi
}

panel_region() {
    echo $((win_width - CONTROL_PANEL_WIDTH + $1)) $((STRIP_HEIGHT + $2)) "$3" "$4"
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

# --- Start: the two cards with identifiers 0x8080 and 0x8081 are initialised.
expect_trace 0 'card 0: watchdog initialised$' "start: card 0 initialised"
expect_trace 0 'card 1: watchdog initialised$' "start: card 1 initialised"
check "start: card 2 (identifier 0x8082) not initialised" \
    bash -c "! grep -q 'card 2: watchdog initialised' '$trace'"
sleep 0.5
screenshot win32-window-cards
check "before polling the input labels are empty" \
    test "$(ink "$artifacts/win32-window-cards.png" $(panel_region $digital_labels))" -eq 0
check "the log view shows the help text" \
    test "$(ink "$artifacts/win32-window-cards.png" 4 44 200 60)" -gt 0

# The card list: open the selector, picture it, pick the third card by keys
# and come back to the first.
click_window 380 18
sleep 0.5
import -window root "$artifacts/win32-card-list.png"
type_keys Escape
sleep 0.2

# --- Timing test: set, start, three pets a second apart, then the time-out.
timing_test() {
    local mark previous previous_no count
    mark=$(trace_length)
    press GoWDGButton
    expect_trace "$mark" 'card 0: watchdog time-out set to 2000 ms$' "timing test sets the time-out" || return
    expect_trace "$mark" 'card 0: watchdog reset duration set to 1 s$' "timing test sets the reset duration" || return
    expect_trace "$mark" 'card 0: watchdog started$' "timing test starts the watchdog" || return
    previous=$last_line
    previous_no=$last_line_no
    for count in 1 2 3; do
        expect_trace "$previous_no" 'card 0: watchdog petted$' "pet $count" 2500 || return
        within 850 1150 "$(interval_ms "$previous" "$last_line")" "pet $count after the previous step"
        previous=$last_line
        previous_no=$last_line_no
    done
    expect_trace "$previous_no" 'card 0: watchdog timed out at [0-9.]+ s, 2000 ms after the last start or pet$' \
        "time-out after the third pet" 3500 || return
    within 1850 2350 "$(interval_ms "$previous" "$last_line")" "time-out seen after the third pet"
    count=$(tail -n +$((mark + 1)) "$stamped" | grep -c 'card 0: watchdog pet')
    check "exactly three pets, none after the third (saw $count)" test "$count" -eq 3
}
timing_test
sleep 0.3
screenshot win32-window-timed-out
check_no_error_box "timing test"

# --- Readings: temperature and status into their labels.
press TempButton
press StatusButton
sleep 0.3
screenshot win32-window-readings
check "Read Temp shows the temperature" \
    test "$(ink "$artifacts/win32-window-readings.png" $(panel_region $temp_label))" -gt 0
check "Read Status shows the status byte" \
    test "$(ink "$artifacts/win32-window-readings.png" $(panel_region $status_label))" -gt 0

# --- IRQ wait: "Soft" restart with the watchdog disabled is action 3.
mark=$(trace_length)
press SoftRestartRadio
press DisableWDGCheck
press WDGIRQButton
expect_trace "$mark" 'card 0: IRQ armed, action 3 \(soft restart, disable watchdog\)$' "IRQ armed with action 3"
sleep 0.3
screenshot win32-window-irq
check "the log message clears the readings" \
    test "$(ink "$artifacts/win32-window-irq.png" $(panel_region $temp_label))" -eq 0
mark=$(trace_length)
press AbortButton
expect_trace "$mark" 'card 0: IRQ wait aborted$' "abort ends the pending wait"
mark=$(trace_length)
press AbortButton
expect_trace "$mark" 'card 0: IRQ abort: no wait pending$' "a second abort finds no wait"
check_no_error_box "IRQ wait"

# --- Outputs: the boxes start indeterminate, which counts as off.
mark=$(trace_length)
press DOWriteButton
expect_trace "$mark" 'card 0: outputs written 0x00$' "outputs at start write 0x00"
mark=$(trace_length)
press DOCheck4
press DOCheck1
press DOWriteButton
expect_trace "$mark" 'card 0: outputs written 0x12$' "TTL Out 1 and FET Out 0 write 0x12"
check_no_error_box "outputs"

# --- Sound and battery. The first item, "OFF (ALL)", is selected at start.
mark=$(trace_length)
press Button2
expect_trace "$mark" 'card 0: vendor command value 0x0 index 0x8000: all sound off$' "sound command at start: all off"
mark=$(trace_length)
press SirenLoudestItem
sleep 0.3
check "choosing an item alone sends nothing" test "$(trace_length)" -eq "$mark"
press butEnableBattery
expect_trace "$mark" 'card 0: vendor command value 0x8000 index 0x8002: battery power enabled$' "battery on"
# The focus is on the push button just clicked: S alone is the access key of
# "Control &Siren / Speaker".
mark=$(trace_length)
type_keys s
expect_trace "$mark" 'card 0: vendor command value 0xffff index 0x8001: siren loudest$' \
    "S on a focused button sends the selected SIREN LOUDEST"
mark=$(trace_length)
press butDisableBattery
expect_trace "$mark" 'card 0: vendor command value 0x0 index 0x8002: battery power disabled$' "battery off"
check_no_error_box "sound and battery"

# --- Input monitor: both boxes checked fill the twelve labels.
press DICheck
press cbADC
sleep 0.8
screenshot win32-window-polling
check "polling shows the digital inputs" \
    test "$(ink "$artifacts/win32-window-polling.png" $(panel_region $digital_labels))" -gt 0
check "polling shows the analog inputs" \
    test "$(ink "$artifacts/win32-window-polling.png" $(panel_region $analog_labels))" -gt 0
check "the program runs on while polling" program_running
check_no_error_box "polling on"
press DICheck
press cbADC
sleep 0.5
screenshot win32-window-polling-off
check "polling off clears the digital labels" \
    test "$(ink "$artifacts/win32-window-polling-off.png" $(panel_region $digital_labels))" -eq 0
check "polling off clears the analog labels" \
    test "$(ink "$artifacts/win32-window-polling-off.png" $(panel_region $analog_labels))" -eq 0

mark=$(trace_length)
press WDGIRQButton
expect_trace "$mark" 'card 0: IRQ armed, action 3' "IRQ armed again after polling"

# --- Closing aborts every card's wait, in card order, and the program ends 0.
mark=$(trace_length)
if ! "$x11_close" "$window"; then
    fail "could not ask the window to close"
elif ! wait_exit 10; then
    fail "the program still runs 10 s after the window was asked to close"
else
    check "the program exits 0 after closing (got $program_status)" test "$program_status" -eq 0
    aborts=$(tail -n +$((mark + 1)) "$stamped" |
        sed -nE 's/.*card ([0-9]+): IRQ (abort: no wait pending|wait aborted)\r?$/\1 \2/p')
    check "closing aborts cards 0, 1, 2 in order" \
        test "$(cut -d' ' -f1 <<<"$aborts" | tr '\n' ' ')" = "0 1 2 "
    check "closing ends card 0's pending wait" grep -q '^0 wait aborted$' <<<"$aborts"
fi

cp "$trace" "$artifacts/win32-window-trace.log"
note "wine window run took $((($(now_us) - started_at) / 1000)) ms; trace and screenshots in $artifacts"
if ((failures > 0)); then
    note "--- trace, stamped (microseconds) ---"
    cat "$stamped"
    exit 1
fi

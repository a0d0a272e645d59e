#!/usr/bin/env bash
# The program on three simulated cards (card 1 fails its name query), driven
# through its window as an operator would: timing test, IRQ wait, outputs,
# siren and battery, input polling, then closing the window. Each action is
# checked against the simulator's trace; the polling through screenshots.
#
# Usage: window_test.sh PROGRAM X11_CLOSE ARTIFACT_DIR
set -uo pipefail
program=$1
x11_close=$2
source "$(dirname "$0")/session.sh"
session_start "$3"
start_xvfb

# Places of the controls (left, top, width, height), relative to the control
# panel; those inside a group box include the group's place.
declare -A place=(
    [WDGIRQButton]="8 0 153 24"
    [SoftRestartRadio]="8 40 153 16"
    [DisableWDGCheck]="8 72 153 16"
    [AbortButton]="8 96 153 25"
    [GoWDGButton]="8 128 153 25"
    [DICheck]="176 0 97 17"
    [cbADC]="336 0 153 17"
    [DOCheck4]="176 176 137 17"       # "TTL Out 1", DOGroup at 168, 144
    [DOCheck1]="176 208 137 17"       # "FET Out 0"
    [DOWriteButton]="176 248 137 25"
    [butEnableBattery]="176 304 65 25" # GroupBox1 at 168, 288
    [butDisableBattery]="248 304 65 25"
    [Button2]="328 312 185 25"
    # The sound items are laid out one under the other in rgVolume (328, 144):
    # item k's row is centred 34 + 18 k pixels below the group's top.
    [SirenLoudestItem]="336 190 150 14"
)
# Where the twelve input labels show their text.
readonly digital_labels="176 24 137 96"
readonly analog_labels="336 24 169 93"

# Buttons are clicked at their centre; check boxes and radio buttons on their
# indicator at the left.
press() {
    local left top width height
    read -r left top width height <<<"${place[$1]}"
    case $1 in
        *Check* | *Radio* | cbADC | *Item) click_panel $((left + 8)) $((top + height / 2)) ;;
        *) click_panel $((left + width / 2)) $((top + height / 2)) ;;
    esac
}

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

# expect_trace FROM PATTERN DESCRIPTION [MILLISECONDS]: the line, stamped, in
# $last_line, its number in $last_line_no.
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

# within LOW HIGH VALUE DESCRIPTION
within() {
    if (($3 >= $1 && $3 <= $2)); then pass "$4: $3 ms"; else fail "$4: $3 ms, not $1 to $2 ms"; fi
}

panel_region() { # LEFT TOP WIDTH HEIGHT relative to the panel, in window pixels
    echo $((win_width - CONTROL_PANEL_WIDTH + $1)) $((STRIP_HEIGHT + $2)) "$3" "$4"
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

# --- Start: the two cards with identifiers 0x8080 and 0x8081 are initialised.
expect_trace 0 'card 0: watchdog initialised$' "start: card 0 initialised"
expect_trace 0 'card 1: watchdog initialised$' "start: card 1 initialised"
check "start: card 2 (identifier 0x8082) not initialised" \
    bash -c "! grep -q 'card 2: watchdog initialised' '$trace'"
sleep 0.3
screenshot window-cards
check "before polling the input labels are empty" \
    test "$(ink "$artifacts/window-cards.png" $(panel_region $digital_labels))" -eq 0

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
    # Seen by the 100 ms status reads that follow the fourth tick.
    within 1850 2350 "$(interval_ms "$previous" "$last_line")" "time-out seen after the third pet"
    count=$(tail -n +$((mark + 1)) "$stamped" | grep -c 'card 0: watchdog pet')
    check "exactly three pets, none after the third (saw $count)" test "$count" -eq 3
}
timing_test
check_no_error_box "timing test"

# --- IRQ wait: "Soft" restart with the watchdog disabled is action 3.
mark=$(trace_length)
press SoftRestartRadio
press DisableWDGCheck
press WDGIRQButton
expect_trace "$mark" 'card 0: IRQ armed, action 3 \(soft restart, disable watchdog\)$' "IRQ armed with action 3"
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
sleep 0.2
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

# --- Polling: both boxes checked fill the twelve labels ten times a second.
press DICheck
press cbADC
sleep 0.6
screenshot window-polling
check "polling shows the digital inputs" \
    test "$(ink "$artifacts/window-polling.png" $(panel_region $digital_labels))" -gt 0
check "polling shows the analog inputs" \
    test "$(ink "$artifacts/window-polling.png" $(panel_region $analog_labels))" -gt 0
check "the program runs on while polling" program_running
check_no_error_box "polling on"
press DICheck
press cbADC
sleep 0.4
screenshot window-polling-off
check "polling off clears the digital labels" \
    test "$(ink "$artifacts/window-polling-off.png" $(panel_region $digital_labels))" -eq 0
check "polling off clears the analog labels" \
    test "$(ink "$artifacts/window-polling-off.png" $(panel_region $analog_labels))" -eq 0
check_no_error_box "polling off"

# Armed again, so that closing has a pending wait to abort; this click also
# shows the window still answers after polling.
mark=$(trace_length)
press WDGIRQButton
expect_trace "$mark" 'card 0: IRQ armed, action 3' "IRQ armed again after polling"

# --- Closing aborts every card's wait, in card order, and the program ends 0.
mark=$(trace_length)
if ! "$x11_close" "$window"; then
    fail "could not ask the window to close"
elif ! wait_exit 5; then
    fail "the program still runs 5 s after the window was asked to close"
else
    check "the program exits 0 after closing (got $program_status)" test "$program_status" -eq 0
    aborts=$(tail -n +$((mark + 1)) "$stamped" |
        sed -nE 's/.*card ([0-9]+): IRQ (abort: no wait pending|wait aborted)$/\1 \2/p')
    check "closing aborts cards 0, 1, 2 in order" \
        test "$(cut -d' ' -f1 <<<"$aborts" | tr '\n' ' ')" = "0 1 2 "
    check "closing ends card 0's pending wait" grep -q '^0 wait aborted$' <<<"$aborts"
fi

cp "$trace" "$artifacts/window-trace.log"
note "e2e window run took $((($(now_us) - started_at) / 1000)) ms; trace and screenshots in $artifacts"
if ((failures > 0)); then
    note "--- trace, stamped (microseconds) ---"
    cat "$stamped"
    exit 1
fi

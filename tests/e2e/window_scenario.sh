# The operator's session that both main windows go through, the Qt one under
# Xvfb and the Windows one under wine: the timing test, temperature and
# status, the IRQ wait, outputs, siren and battery, the input monitor, then
# closing the window. Each card action is checked against the simulator's
# trace, the labels through screenshots. Sourced by a harness that has
# started the program on three simulated cards (card 1 fails its name query)
# and found its window; the harness gives:
#   place[SirenLoudestItem]  "left top width height" of that sound item,
#                       relative to the control panel
#   indicator_offset    pixels from a check box's or radio button's left to
#                       the middle of its indicator
#   shot_prefix         what the screenshots' and the trace copy's names start with
#   close_wait          seconds the program gets to end once asked to close
#   run_name            the run's name in the closing note
#   check_no_error_box  DESCRIPTION: fails, and closes the box, when one is open
# and session.sh's helpers (click_panel, type_keys, trace_length, await_trace,
# interval_ms, screenshot, ink, program_running, wait_exit, check, pass, fail).
# With HALVORIC_SCREENSHOT naming a file, the picture taken while the inputs
# are polled is also copied there (tools/screenshots.sh).

# Places of the controls (left, top, width, height), relative to the control
# panel; those inside a group box include the group's place. Both windows
# take them from the one table of controls; a harness adds the sound item it
# clicks (SirenLoudestItem), whose row each window lays out its own way.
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
)

# Where the twelve input labels and the two reading labels show their text.
readonly digital_labels="176 24 137 96"
readonly analog_labels="336 24 169 93"
readonly temp_label="8 256 153 17"
readonly status_label="8 280 153 17"

# Buttons are clicked at their centre; check boxes and radio buttons on their
# indicator at the left.
press() {
    local left top width height
    read -r left top width height <<<"${place[$1]}"
    case $1 in
        *Check* | *Radio* | cbADC | *Item) click_panel $((left + indicator_offset)) $((top + height / 2)) ;;
        *) click_panel $((left + width / 2)) $((top + height / 2)) ;;
    esac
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

# shot NAME: a screenshot once the window has repainted; its file in $shot_file.
shot() {
    sleep 0.3
    screenshot "$shot_prefix$1"
    shot_file="$artifacts/$shot_prefix$1.png"
}

# ink_in REGION...: the ink of the last shot in that region of the panel.
ink_in() { ink "$shot_file" $(panel_region "$@"); }

scenario_start() {
    expect_trace 0 'card 0: watchdog initialised\r?$' "start: card 0 initialised"
    expect_trace 0 'card 1: watchdog initialised\r?$' "start: card 1 initialised"
    check "start: card 2 (identifier 0x8082) not initialised" \
        bash -c "! grep -q 'card 2: watchdog initialised' '$trace'"
    shot window-cards
    check "before polling the input labels are empty" test "$(ink_in $digital_labels)" -eq 0
}

# Set, start, three pets a second apart, then the time-out.
scenario_timing_test() {
    local mark previous previous_no count
    mark=$(trace_length)
    press GoWDGButton
    expect_trace "$mark" 'card 0: watchdog time-out set to 2000 ms\r?$' "timing test sets the time-out" || return
    expect_trace "$mark" 'card 0: watchdog reset duration set to 1 s\r?$' "timing test sets the reset duration" || return
    expect_trace "$mark" 'card 0: watchdog started\r?$' "timing test starts the watchdog" || return
    previous=$last_line
    previous_no=$last_line_no
    for count in 1 2 3; do
        expect_trace "$previous_no" 'card 0: watchdog petted\r?$' "pet $count" 2500 || return
        within 850 1150 "$(interval_ms "$previous" "$last_line")" "pet $count after the previous step"
        previous=$last_line
        previous_no=$last_line_no
    done
    expect_trace "$previous_no" 'card 0: watchdog timed out at [0-9.]+ s, 2000 ms after the last start or pet\r?$' \
        "time-out after the third pet" 3500 || return
    # Seen by the 100 ms status reads that follow the fourth tick.
    within 1850 2350 "$(interval_ms "$previous" "$last_line")" "time-out seen after the third pet"
    count=$(tail -n +$((mark + 1)) "$stamped" | grep -c 'card 0: watchdog pet')
    check "exactly three pets, none after the third (saw $count)" test "$count" -eq 3
    shot window-timed-out
    check_no_error_box "timing test"
}

scenario_readings() {
    press TempButton
    press StatusButton
    shot window-readings
    check "Read Temp shows the temperature" test "$(ink_in $temp_label)" -gt 0
    check "Read Status shows the status byte" test "$(ink_in $status_label)" -gt 0
}

# "Soft" restart with the watchdog disabled is action 3.
scenario_irq_wait() {
    local mark
    mark=$(trace_length)
    press SoftRestartRadio
    press DisableWDGCheck
    press WDGIRQButton
    expect_trace "$mark" 'card 0: IRQ armed, action 3 \(soft restart, disable watchdog\)\r?$' "IRQ armed with action 3"
    shot window-irq
    check "the log message clears the readings" test "$(ink_in $temp_label)" -eq 0
    mark=$(trace_length)
    press AbortButton
    expect_trace "$mark" 'card 0: IRQ wait aborted\r?$' "abort ends the pending wait"
    mark=$(trace_length)
    press AbortButton
    expect_trace "$mark" 'card 0: IRQ abort: no wait pending\r?$' "a second abort finds no wait"
    check_no_error_box "IRQ wait"
}

# The boxes start indeterminate, which counts as off.
scenario_outputs() {
    local mark
    mark=$(trace_length)
    press DOWriteButton
    expect_trace "$mark" 'card 0: outputs written 0x00\r?$' "outputs at start write 0x00"
    mark=$(trace_length)
    press DOCheck4
    press DOCheck1
    press DOWriteButton
    expect_trace "$mark" 'card 0: outputs written 0x12\r?$' "TTL Out 1 and FET Out 0 write 0x12"
    check_no_error_box "outputs"
}

# The first item, "OFF (ALL)", is selected at start.
scenario_sound_and_battery() {
    local mark
    mark=$(trace_length)
    press Button2
    expect_trace "$mark" 'card 0: vendor command value 0x0 index 0x8000: all sound off\r?$' \
        "sound command at start: all off"
    mark=$(trace_length)
    press SirenLoudestItem
    sleep 0.3
    check "choosing an item alone sends nothing" test "$(trace_length)" -eq "$mark"
    press butEnableBattery
    expect_trace "$mark" 'card 0: vendor command value 0x8000 index 0x8002: battery power enabled\r?$' "battery on"
    # The focus is on the push button just clicked: S alone is the access key
    # of "Control &Siren / Speaker".
    mark=$(trace_length)
    type_keys s
    expect_trace "$mark" 'card 0: vendor command value 0xffff index 0x8001: siren loudest\r?$' \
        "S on a focused button sends the selected SIREN LOUDEST"
    mark=$(trace_length)
    press butDisableBattery
    expect_trace "$mark" 'card 0: vendor command value 0x0 index 0x8002: battery power disabled\r?$' "battery off"
    check_no_error_box "sound and battery"
}

# Both boxes checked fill the twelve labels ten times a second.
scenario_input_monitor() {
    local mark
    press DICheck
    press cbADC
    sleep 0.5
    shot window-polling
    # The picture the documentation shows.
    [ -z "${HALVORIC_SCREENSHOT:-}" ] || check "picture kept as $HALVORIC_SCREENSHOT" cp "$shot_file" "$HALVORIC_SCREENSHOT"
    check "polling shows the digital inputs" test "$(ink_in $digital_labels)" -gt 0
    check "polling shows the analog inputs" test "$(ink_in $analog_labels)" -gt 0
    check "the program runs on while polling" program_running
    check_no_error_box "polling on"
    press DICheck
    press cbADC
    sleep 0.2
    shot window-polling-off
    check "polling off clears the digital labels" test "$(ink_in $digital_labels)" -eq 0
    check "polling off clears the analog labels" test "$(ink_in $analog_labels)" -eq 0
    check_no_error_box "polling off"
    # Armed again, so that closing has a pending wait to abort; this click
    # also shows the window still answers after polling.
    mark=$(trace_length)
    press WDGIRQButton
    expect_trace "$mark" 'card 0: IRQ armed, action 3' "IRQ armed again after polling"
}

# Closing aborts every card's wait, in card order, and the program ends 0.
scenario_close() {
    local mark aborts
    mark=$(trace_length)
    if ! "$x11_close" "$window"; then
        fail "could not ask the window to close"
    elif ! wait_exit "$close_wait"; then
        fail "the program still runs $close_wait s after the window was asked to close"
    else
        check "the program exits 0 after closing (got $program_status)" test "$program_status" -eq 0
        aborts=$(tail -n +$((mark + 1)) "$stamped" |
            sed -nE 's/.*card ([0-9]+): IRQ (abort: no wait pending|wait aborted)\r?$/\1 \2/p')
        check "closing aborts cards 0, 1, 2 in order" \
            test "$(cut -d' ' -f1 <<<"$aborts" | tr '\n' ' ')" = "0 1 2 "
        check "closing ends card 0's pending wait" grep -q '^0 wait aborted$' <<<"$aborts"
    fi
}

# Keeps the trace, and shows it stamped when a check failed.
scenario_end() {
    cp "$trace" "$artifacts/${shot_prefix}window-trace.log"
    note "$run_name took $((($(now_us) - started_at) / 1000)) ms; trace and screenshots in $artifacts"
    if ((failures > 0)); then
        note "--- trace, stamped (microseconds) ---"
        cat "$stamped"
        exit 1
    fi
}

#!/usr/bin/env bash
# The program with no card at all: the window shows only the empty selector
# and the no-cards message across the whole width, and closing it aborts
# nothing and ends the program with status 0.
#
# Usage: no_cards_test.sh PROGRAM X11_CLOSE ARTIFACT_DIR
set -uo pipefail
program=$1
x11_close=$2
source "$(dirname "$0")/session.sh"
session_start "$3"
start_xvfb

start_program "$program" TRAVOSK_SIM=cards=0 TRAVOSK_SIM_TRACE=1
if ! find_window 15; then
    fail "the main window did not map"
    cat "$trace"
    exit 1
fi
sleep 0.3
screenshot window-no-cards
shot=$artifacts/window-no-cards.png

# Where "Test Watchdog Timing" would be, the log view shows nothing; the
# message fills its first lines; the selector holds no text.
check "the control panel is hidden" \
    test "$(ink "$shot" $((win_width - CONTROL_PANEL_WIDTH + 8)) $((STRIP_HEIGHT + 128)) 153 25)" -eq 0
check "the no-cards message is shown" test "$(ink "$shot" 4 $((STRIP_HEIGHT + 2)) 500 30)" -gt 0
check "the message spans the width where the panel was" \
    test "$(ink "$shot" $((win_width - CONTROL_PANEL_WIDTH)) $((STRIP_HEIGHT + 2)) 300 30)" -gt 0
check "the selector is empty" test "$(ink "$shot" 14 12 300 14)" -eq 0

if ! "$x11_close" "$window"; then
    fail "could not ask the window to close"
elif ! wait_exit 5; then
    fail "the program still runs 5 s after the window was asked to close"
else
    check "the program exits 0 after closing (got $program_status)" test "$program_status" -eq 0
    sleep 0.1
    check "closing with no card aborts nothing" bash -c "! grep -q 'IRQ' '$trace'"
fi

if ((failures > 0)); then
    note "--- stderr ---"
    cat "$trace"
    exit 1
fi

#!/usr/bin/env bash
# The program with no card at all: the window shows only the empty selector
# and the no-cards message across the whole width, and closing it aborts
# nothing and ends the program with status 0. On the simulator with no card,
# or, given its directory, on the card library over the kernel's watchdogs on
# a machine without a watchdog (where it has one, skipped: nothing here may
# start a watchdog of the machine that runs the tests).
#
# Usage: no_cards_test.sh PROGRAM X11_CLOSE ARTIFACT_DIR [KERNEL_LIBRARY_DIR]
set -uo pipefail
program=$1
x11_close=$2
kernel_library_dir=${4:-}
source "$(dirname "$0")/session.sh"
session_start "$3"

if [ -n "$kernel_library_dir" ]; then
    if compgen -G '/sys/class/watchdog/*' >/dev/null || [ -e /sys/class/misc/watchdog ] ||
        compgen -G '/dev/watchdog*' >/dev/null; then
        note "this machine has a watchdog, which the program could start: skipped"
        exit 77
    fi
    library=$kernel_library_dir/libtravosk.so
    picture=window-no-watchdog
    environment=(LD_LIBRARY_PATH="$kernel_library_dir")
else
    picture=window-no-cards
    environment=(TRAVOSK_SIM=cards=0 TRAVOSK_SIM_TRACE=1)
fi

start_xvfb
start_program "$program" "${environment[@]}"
if ! find_window 15; then
    fail "the main window did not map"
    cat "$trace"
    exit 1
fi
if [ -n "$kernel_library_dir" ]; then
    check "the program runs on $library" grep -qF "$library" "/proc/$program_pid/maps"
fi
sleep 0.3
screenshot "$picture"
shot=$artifacts/$picture.png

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

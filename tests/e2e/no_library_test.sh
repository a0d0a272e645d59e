#!/usr/bin/env bash
# The program with no card library in reach (copied alone to a directory of
# its own, so its RUNPATH $ORIGIN finds nothing) says why on stderr and ends
# with a non-zero status before its main window maps. Under a display it also
# shows the message in a box, which is closed here with Return; without a
# display it ends at once.
#
# Usage: no_library_test.sh PROGRAM X11_CLOSE ARTIFACT_DIR
set -uo pipefail
program=$1
source "$(dirname "$0")/session.sh"
session_start "$3"

if ldconfig -p 2>/dev/null | grep -q 'libtravosk\.so'; then
    note "a card library is installed for the system loader; nothing to test here"
    exit 77
fi
mkdir "$work/alone"
cp "$program" "$work/alone/"
alone=$work/alone/$(basename "$program")

# Message on stderr: the program's name, then what is missing.
check_message() {
    check "$1: stderr names the missing library" grep -q '^halvoric-sample: .*libtravosk\.so' "$trace"
}

# --- No display: stderr only, at once.
start_program "$alone" -u LD_LIBRARY_PATH -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM
if wait_exit 5; then
    check "no display: non-zero exit (got $program_status)" test "$program_status" -ne 0
    check_message "no display"
else
    fail "no display: the program still runs after 5 s"
fi

# --- Under a display: the message box, and never the main window.
start_xvfb
start_program "$alone" -u LD_LIBRARY_PATH
box=
main_mapped=false
deadline=$(($(now_us) + 15000000))
while program_running && (($(now_us) < deadline)); do
    xdotool search --onlyvisible --name "^${WINDOW_TITLE}\$" >/dev/null 2>&1 && main_mapped=true
    if [ -z "$box" ]; then
        box=$(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | head -n 1)
        if [ -n "$box" ]; then
            sleep 0.3
            import -window "$box" "$artifacts/no-library-box.png"
            eval "$(xdotool getwindowgeometry --shell "$box" | sed 's/^/box_/')"
            xdotool mousemove --sync $((box_X + box_WIDTH / 2)) $((box_Y + box_HEIGHT / 2)) key Return
        fi
    fi
    sleep 0.05
done
check "a message box was shown" test -n "$box"
check "the main window never mapped" test "$main_mapped" = false
if wait_exit 5; then
    check "under a display: non-zero exit (got $program_status)" test "$program_status" -ne 0
    check_message "under a display"
else
    fail "under a display: the program still runs after its box was closed"
fi

if ((failures > 0)); then
    note "--- stderr ---"
    cat "$trace"
    exit 1
fi

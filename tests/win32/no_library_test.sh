#!/usr/bin/env bash
# halvoric-sample.exe under wine without a TRAVOSK.dll where it looks: the
# reason on stderr and in an error box before any window, then status 1.
# Usage: no_library_test.sh PROGRAM.exe ARTIFACT_DIR WINE_PREFIX
set -uo pipefail
exe=$1
source "$(dirname "$0")/wine_session.sh"
wine_session_start "$2" "$3"
mkdir -p "$work/empty"
start_windows_program "$exe" "$work/empty"

box=
deadline=$(($(now_us) + 30000000))
until box=$(xdotool search --onlyvisible --name '^Halvoric-sample$' 2>/dev/null | head -n 1) && [ -n "$box" ]; do
    (($(now_us) > deadline)) && break
    program_running || break
    sleep 0.1
done
if [ -n "$box" ]; then
    pass "an error box titled Halvoric-sample opens"
    sleep 0.3
    import -window root "$artifacts/win32-no-library-box.png"
    check "no main window opened" \
        test -z "$(xdotool search --onlyvisible --name '^Halvoric Sample #1$' 2>/dev/null)"
    xdotool windowactivate --sync "$box" 2>/dev/null
    xdotool key --window "$box" Return
else
    fail "no error box opened"
fi
if wait_exit 15; then
    check "the program ends with status 1 (got $program_status)" test "$program_status" -eq 1
else
    fail "the program still runs after its box was answered"
fi
check "stderr says the card library cannot be loaded" \
    grep -q '^halvoric-sample: Cannot load the card library .*TRAVOSK.dll' "$trace"
check "stderr names the launcher on the simulated cards" grep -q 'halvoric-sample-sim' "$trace"
cp "$trace" "$artifacts/win32-no-library-stderr.log"
((failures == 0))

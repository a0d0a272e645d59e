#!/usr/bin/env bash
# halvoric-cardcheck.exe under wine (wine64, or wine's 32-bit layer for the
# i686 build) on the simulated TRAVOSK.dll, through its launcher as a user
# starts it. The simulator's trace is the witness of what happened to the cards.
# usage: cardcheck_wine_test.sh passes|faults|library|interrupt|system <bin dir> <wine prefix>
# (system changes the prefix's system folder: give it a prefix of its own)
set -u
case_name=$1
bin=$2
. "$(dirname "$0")/../../tools/wine-env.sh"
wine_env "$3" || exit 1
unset TRAVOSK_SIM TRAVOSK_SIM_TRACE NO_COLOR HALVORIC_CARD_LIBRARY_DIR

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/test_steps.sh"
launcher=$(windows_path "$bin/halvoric-cardcheck-sim.cmd")
# sim <name> [arguments...]: the launcher on the simulated cards; output in
# $work/<name>.out/.err, status in $work/<name>.status.
sim() {
    local name=$1
    shift
    wine_run cmd /c "$launcher" "$@" >"$work/$name.out" 2>"$work/$name.err"
    echo $? >"$work/$name.status"
}
status_of() { cat "$work/$1.status"; }
show() { echo "--- $1 stdout:"; cat "$work/$1.out"; echo "--- $1 stderr:"; cat "$work/$1.err"; }
no_cr() { ! grep -q $'\r' "$work/$1.out"; }

case $case_name in
passes)
    sim text
    sim tap --format tap
    sim json --format json
    for name in text tap json; do
        expect "$name: exit status 0 (got $(status_of $name))" [ "$(status_of $name)" = 0 ] || show $name
        expect "$name: no CR before LF" no_cr $name
    done
    expect "text: a PASS line per card and check" [ "$(grep -c '^card [01]  [a-z]* *PASS  ' "$work/text.out")" = 12 ]
    expect "text: no colour on a pipe" bash -c "! grep -q $'\x1b' '$work/text.out'"
    expect "tap: version, plan, twelve ok" bash -c "head -n2 '$work/tap.out' | tr '\n' ' ' | grep -qx 'TAP version 14 1..12 ' &&
        [ \$(grep -c '^ok ' '$work/tap.out') = 12 ]"
    expect "json: one document, every check passed" python3 -c '
import json, sys
doc = json.load(open(sys.argv[1], encoding="utf-8"))
assert doc["passed"] is True, doc["summary"]
assert doc["summary"]["passed"] == 12, doc["summary"]
assert doc["cards"][0]["name"] == "Simulated watchdog card 0"
' "$work/json.out"
    grep -o 'watchdog # delay: [0-9.]* ms.*resolution: [0-9.]* ms' "$work/tap.out"
    ;;
faults)
    TRAVOSK_SIM='cards=1;card0.early=500' sim early --format tap --only watchdog
    expect "early time-out: exit status 1 (got $(status_of early))" [ "$(status_of early)" = 1 ] || show early
    expect "early time-out: the watchdog check fails" grep -q '^not ok 1 - card 0 watchdog' "$work/early.out"
    ;;
library)
    # The plain program finds no TRAVOSK.dll beside it: status 2 and where it looks.
    wine_run "$bin/halvoric-cardcheck.exe" >"$work/none.out" 2>"$work/none.err"
    echo $? >"$work/none.status"
    expect "no library: exit status 2 (got $(status_of none))" [ "$(status_of none)" = 2 ] || show none
    expect "no library: says where it looks" grep -q "is looked for in the program's folder" "$work/none.err"
    expect "no library: the folder shown as written, backslashes single" \
        [ "$(grep -cF '\\' "$work/none.err")" = 0 ]
    # A TRAVOSK.dll only in the current directory is never loaded.
    mkdir "$work/here"
    cp "$bin/sim/TRAVOSK.dll" "$work/here/"
    (cd "$work/here" && wine_run "$bin/halvoric-cardcheck.exe" --list) >"$work/here.out" 2>"$work/here.err"
    echo $? >"$work/here.status"
    expect "current directory: exit status 2 (got $(status_of here))" [ "$(status_of here)" = 2 ] || show here
    expect "current directory: says its copy is not used" grep -q "the copy in the current directory is never used" "$work/here.err"
    # The launcher refuses without its simulator.
    mkdir "$work/bare"
    cp "$bin/halvoric-cardcheck.exe" "$bin/halvoric-cardcheck-sim.cmd" "$work/bare/"
    wine_run cmd /c "$(windows_path "$work/bare/halvoric-cardcheck-sim.cmd")" --list >"$work/bare.out" 2>"$work/bare.err"
    echo $? >"$work/bare.status"
    expect "launcher without sim: exit status 1 (got $(status_of bare))" [ "$(status_of bare)" = 1 ] || show bare
    expect "launcher without sim: says so" grep -q "the simulated cards are missing" "$work/bare.err"
    ;;
interrupt)
    # SIGINT to wine's process while the watchdogs run: the program stops
    # every watchdog it started before it ends (the trace shows it).
    export HALVORIC_CARD_LIBRARY_DIR
    HALVORIC_CARD_LIBRARY_DIR=$(windows_path "$bin/sim")
    # Job control on, so that the background program does not start with
    # SIGINT ignored, as a non-interactive shell's background jobs do.
    set -m
    TRAVOSK_SIM_TRACE=1 "$WINE_LOADER" "$bin/halvoric-cardcheck.exe" --only watchdog >"$work/int.out" 2>"$work/int.err" &
    pid=$!
    set +m
    for _ in $(seq 100); do
        [ "$(grep -c 'watchdog started' "$work/int.err")" = 2 ] && break
        sleep 0.1
    done
    kill -INT $pid
    wait $pid
    echo $? >"$work/int.status"
    expect "interrupt: exit status 130 (got $(status_of int))" [ "$(status_of int)" = 130 ] || show int
    expect "interrupt: both watchdogs stopped" [ "$(grep -c 'watchdog stopped' "$work/int.err")" = 2 ] || show int
    expect "interrupt: no time-out" bash -c "! grep -q 'watchdog timed out' '$work/int.err'"
    ;;
system)
    # A TRAVOSK.dll in the Windows system folder is found. In a 64-bit prefix
    # a 32-bit program's system folder is syswow64: one only in the 64-bit
    # system32 is not its own and is refused.
    windows=$WINEPREFIX/drive_c/windows
    own=$windows/system32
    [ "${HALVORIC_WINE_ARCH:-x64}" = x86 ] && own=$windows/syswow64
    trap 'rm -f "$windows/system32/TRAVOSK.dll" "$windows/syswow64/TRAVOSK.dll"; wine_server_stop; rm -rf "$work"' EXIT
    if [ "$own" != "$windows/system32" ]; then
        cp "$bin/sim/TRAVOSK.dll" "$windows/system32/"
        wine_run "$bin/halvoric-cardcheck.exe" --list >"$work/other.out" 2>"$work/other.err"
        echo $? >"$work/other.status"
        expect "64-bit system32 only: exit status 2 (got $(status_of other))" [ "$(status_of other)" = 2 ] || show other
        rm "$windows/system32/TRAVOSK.dll"
    fi
    cp "$bin/sim/TRAVOSK.dll" "$own/"
    wine_run "$bin/halvoric-cardcheck.exe" --list >"$work/own.out" 2>"$work/own.err"
    echo $? >"$work/own.status"
    expect "${own##*/}: exit status 0 (got $(status_of own))" [ "$(status_of own)" = 0 ] || show own
    expect "${own##*/}: the simulated cards listed" grep -q "Simulated watchdog card 0" "$work/own.out"
    ;;
*)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
[ "$failures" -eq 0 ]

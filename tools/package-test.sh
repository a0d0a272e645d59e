#!/usr/bin/env bash
# Builds the Debian package from a build directory (default: build), extracts
# it into a fresh root and checks what a user would get: the computed
# dependencies, no RUNPATH in the program, the launcher starting the program
# on the simulated cards, and the plain program refusing to start clearly
# without a card library.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
[ -f "$build/CPackConfig.cmake" ] || "$top/tools/build.sh" "$build"

work=$(mktemp -d)
program_pid=
cleanup() {
    [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "package-test: FAIL: $1" >&2
    [ $# -lt 2 ] || sed 's/^/    /' "$2" >&2
    exit 1
}

(cd "$build" && cpack -G DEB -B "$work/out") >"$work/cpack.log" 2>&1 || fail "cpack -G DEB" "$work/cpack.log"
deb=$(echo "$work"/out/*.deb)
[ -f "$deb" ] || fail "no package in $work/out" "$work/cpack.log"
echo "package-test: built $(basename "$deb")"

depends=$(dpkg-deb -f "$deb" Depends)
echo "package-test: Depends: $depends"
grep -q 'libqt6widgets6' <<<"$depends" || fail "Depends does not name libqt6widgets6"

root=$work/root
dpkg-deb -x "$deb" "$root"
bin=$root/usr/bin
if readelf -d "$bin/halvoric-sample" | grep -Eq 'RPATH|RUNPATH'; then
    fail "the installed program keeps a library path: $(readelf -d "$bin/halvoric-sample" | grep -E 'RPATH|RUNPATH')"
fi

# Everything below runs headless and with a clean loader and simulator setup.
run_env=(env -u LD_LIBRARY_PATH -u TRAVOSK_SIM QT_QPA_PLATFORM=offscreen)

# The launcher: the program must come up on the simulated cards and keep
# running (it runs until its window is closed).
"${run_env[@]}" TRAVOSK_SIM_TRACE=1 "$bin/halvoric-sample-sim" >/dev/null 2>"$work/sim.err" &
program_pid=$!
sleep 2
kill -0 "$program_pid" 2>/dev/null || fail "halvoric-sample-sim ended early" "$work/sim.err"
grep -q 'travosk-sim: card 0: watchdog initialised' "$work/sim.err" ||
    fail "halvoric-sample-sim did not initialise simulated card 0" "$work/sim.err"
kill "$program_pid"
wait "$program_pid" 2>/dev/null || true
program_pid=
echo "package-test: halvoric-sample-sim runs on the simulated cards"

# The plain program finds no card library (the simulator is off the search
# path) and must say so and fail, unless this machine has a real one.
if ldconfig -p | grep -q 'libtravosk\.so'; then
    echo "package-test: skipped the check without a card library: this machine has libtravosk.so installed"
else
    status=0
    "${run_env[@]}" timeout 30 "$bin/halvoric-sample" >/dev/null 2>"$work/plain.err" || status=$?
    [ "$status" -ne 0 ] && [ "$status" -ne 124 ] ||
        fail "halvoric-sample without a card library ended with status $status" "$work/plain.err"
    grep -q 'Cannot load the card library libtravosk.so' "$work/plain.err" ||
        fail "halvoric-sample without a card library gave no clear message" "$work/plain.err"
    echo "package-test: halvoric-sample without a card library ends with status $status and says why"
fi
echo "package-test: ok"

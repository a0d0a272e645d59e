#!/usr/bin/env bash
# The program without a usable card library: it must say which library and
# why, and end non-zero without opening its window.
# usage: program_start_test.sh <program> <directory of a library lacking WDGPet>
set -u
program=$1
incomplete_dir=$2
export QT_QPA_PLATFORM=offscreen
unset TRAVOSK_SIM TRAVOSK_SIM_TRACE
failures=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

expect_refusal() { # <what> <expected stderr text> <command...>
    local what=$1 expected=$2
    shift 2
    timeout 20 "$@" >"$tmp/out" 2>"$tmp/err"
    local status=$?
    if [ "$status" -eq 0 ] || [ "$status" -eq 124 ]; then
        echo "FAIL: $what: exit status $status, expected a non-zero exit"
        failures=$((failures + 1))
    elif ! grep -qF "$expected" "$tmp/err"; then
        echo "FAIL: $what: stderr lacks '$expected':"
        cat "$tmp/err"
        failures=$((failures + 1))
    else
        echo "ok: $what (exit $status): $(cat "$tmp/err")"
    fi
}

# Alone in a directory, the program has no simulator beside it.
cp "$program" "$tmp/halvoric-sample"
expect_refusal "no library in reach" \
    "Cannot load the card library libtravosk.so: libtravosk.so: cannot open shared object file" \
    env -u LD_LIBRARY_PATH "$tmp/halvoric-sample"

# LD_LIBRARY_PATH wins over the simulator beside the program.
expect_refusal "library lacking an operation" \
    "The card library libtravosk.so lacks the operation WDGPet: " \
    env LD_LIBRARY_PATH="$incomplete_dir" "$program"

# The current directory is never searched.
cp "$incomplete_dir/libtravosk.so" "$tmp/libtravosk.so.here"
mkdir "$tmp/cwd" && mv "$tmp/libtravosk.so.here" "$tmp/cwd/libtravosk.so"
cd "$tmp/cwd"
expect_refusal "library in the current directory only" \
    "Cannot load the card library libtravosk.so" env -u LD_LIBRARY_PATH "$tmp/halvoric-sample"
cd - >/dev/null

echo "$(( 3 - failures )) passed, $failures failed"
[ "$failures" -eq 0 ]

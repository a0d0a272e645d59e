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

# Alone in a directory, the program has no simulator beside it. It says
# where the library is looked for and how to try it on simulated cards.
cp "$program" "$tmp/halvoric-sample"
expect_refusal "no library in reach" \
    "Cannot load the card library libtravosk.so: libtravosk.so: cannot open shared object file" \
    env -u LD_LIBRARY_PATH "$tmp/halvoric-sample"
expect_refusal "no library in reach: what to do" \
    "run halvoric-sample-sim, installed beside it" env -u LD_LIBRARY_PATH "$tmp/halvoric-sample"

# No usable display: a message and status 1 instead of Qt's abort, with the
# card library present or not. Display :97 has no server.
no_display=(env -u DISPLAY -u WAYLAND_DISPLAY -u LD_LIBRARY_PATH QT_QPA_PLATFORM=xcb)
for display in "DISPLAY=:97" "DISPLAY="; do
    expect_refusal "display '$display', with the card library" "cannot use the display" \
        "${no_display[@]}" "$display" "$program"
    expect_refusal "display '$display', without the card library" \
        "Cannot load the card library libtravosk.so" "${no_display[@]}" "$display" "$tmp/halvoric-sample"
    for which in "$program" "$tmp/halvoric-sample"; do
        "${no_display[@]}" "$display" "$which" >/dev/null 2>&1
        status=$?
        if [ "$status" -ne 1 ]; then
            echo "FAIL: display '$display', $which: exit status $status, expected 1"
            failures=$((failures + 1))
        fi
    done
done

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
# An empty LD_LIBRARY_PATH entry would make the system loader take the copy
# here; the program refuses it instead of loading it.
for search_path in ":" "/nonexistent:" "::/nonexistent"; do
    expect_refusal "empty entry in LD_LIBRARY_PATH '$search_path'" \
        "LD_LIBRARY_PATH has an empty entry" \
        env LD_LIBRARY_PATH="$search_path" "$tmp/halvoric-sample"
done
cd - >/dev/null

echo "$failures failed"
[ "$failures" -eq 0 ]

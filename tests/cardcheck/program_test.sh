#!/usr/bin/env bash
# halvoric-cardcheck itself on the simulated card library beside it in the
# build tree. The simulator's trace is the witness of what happened to the
# cards. Runs that do not depend on each other run at once: each watchdog
# check takes seconds of waiting, not of work.
# usage: program_test.sh passes|faults|refusals|signals|terminal <program> <directory of a library lacking WDGPet>
set -u
case_name=$1
program=$2
incomplete_dir=${3:-}
unset TRAVOSK_SIM TRAVOSK_SIM_TRACE NO_COLOR
unset LD_LIBRARY_PATH
# In a sanitizer build ASan's dlopen wrapper is the library's caller, so the
# loader ignores the program's RUNPATH $ORIGIN: name the directory instead.
beside=()
if readelf -d "$program" 2>/dev/null | grep -q 'NEEDED.*libasan'; then
    beside=("LD_LIBRARY_PATH=$(dirname "$program")")
fi

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
passes=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
pass() {
    echo "ok: $*"
    passes=$((passes + 1))
}
# expect <what> <condition command...>
expect() {
    local what=$1
    shift
    if "$@"; then
        pass "$what"
    else
        fail "$what"
        return 1
    fi
}
show() { # <name>: what a run wrote, for a failure's log
    echo "--- $1 stdout:"; cat "$work/$1.out"
    echo "--- $1 stderr:"; cat "$work/$1.err"
}

# start <name> <VAR=value...> -- <arguments...>: the program in the
# background; its output in $work/<name>.out/.err, its status in .status.
start() {
    local name=$1
    shift
    local environment=()
    while [ "$1" != "--" ]; do environment+=("$1"); shift; done
    shift
    (
        env "${beside[@]}" "${environment[@]}" timeout -s KILL 40 "$program" "$@" \
            >"$work/$name.out" 2>"$work/$name.err"
        echo $? >"$work/$name.status"
    ) &
    pids+=($!)
}
status_of() { cat "$work/$1.status" 2>/dev/null || echo none; }
wait_all() { wait; pids=(); }

# A Python check of a run's output: the script reads the output on stdin
# and exits non-zero with a message on what it did not like.
python_check() { # <name> <python code>
    python3 -c "$2" <"$work/$1.out"
}

case $case_name in
passes)
    # The default two cards: every check passes, in each format.
    start text --
    start tap -- --format tap
    start json -- --format=json
    wait_all
    for name in text tap json; do
        expect "$name: exit status 0 (got $(status_of $name))" [ "$(status_of $name)" = 0 ] || show $name
    done
    expect "text: summary line" grep -qx '2 cards, 12 checks: 12 passed, 0 failed, 0 skipped' "$work/text.out"
    expect "text: no colour on a pipe" bash -c "! grep -q $'\x1b' '$work/text.out'"
    expect "text: a PASS line per card and check" [ "$(grep -c '^card [01]  [a-z]* *PASS  ' "$work/text.out")" = 12 ]
    expect "text: no progress line on a pipe" bash -c "! grep -q 'timed checks' '$work/text.err'"
    expect "tap: version, plan, twelve ok test points in order" python_check tap '
import re, sys
lines = sys.stdin.read().splitlines()
assert lines[0] == "TAP version 14", lines[0]
assert lines[1] == "1..12", lines[1]
checks = ["identity", "temperature", "status", "watchdog", "irq", "inputs"]
points = [l for l in lines if re.match(r"(not )?ok ", l)]
expected = ["ok %d - card %d %s" % (i + 1, i // 6, checks[i % 6]) for i in range(12)]
got = [re.sub(r" # .*", "", p) for p in points]
assert got == expected, got
'
    expect "tap: the watchdog delay within the tolerance" python_check tap '
import re, sys
delays = [float(d) for d in re.findall(r"watchdog # delay: ([0-9.]+) ms", sys.stdin.read())]
assert len(delays) == 2 and all(1900 <= d <= 2100 for d in delays), delays
'
    expect "json: one document, every check passed" python_check json '
import json, sys
doc = json.load(sys.stdin)
assert doc["passed"] is True and doc["interrupted"] is False
assert doc["summary"] == {"cards": 2, "checks": 12, "passed": 12, "failed": 0, "skipped": 0}, doc["summary"]
for index, card in enumerate(doc["cards"]):
    assert card["index"] == index
    assert card["identifier"] == "0x808%d" % index, card["identifier"]
    assert card["name"] == "Simulated watchdog card %d" % index, card["name"]
    assert [c["name"] for c in card["checks"]] == ["identity", "temperature", "status", "watchdog", "irq", "inputs"]
    assert all(c["result"] == "pass" and c["reason"] is None for c in card["checks"])
    watchdog = card["checks"][3]["figures"][0]
    assert watchdog["name"] == "delay" and watchdog["unit"] == "ms" and 1900 <= watchdog["value"] <= 2100, watchdog
'
    ;;
faults)
    # One card per fault, all in one run; each fails exactly its own check.
    scenario='cards=7;card1.tempstatus=7;card2.late=500;card3.notimeout=1;card4.noirq=1;card5.noloopback=1;card6.idstatus=5'
    start json "TRAVOSK_SIM=$scenario" "TRAVOSK_SIM_TRACE=1" -- --loopback --format json
    start tap "TRAVOSK_SIM=$scenario" -- --loopback --format tap
    wait_all
    expect "json: exit status 1 (got $(status_of json))" [ "$(status_of json)" = 1 ] || show json
    expect "tap: exit status 1 (got $(status_of tap))" [ "$(status_of tap)" = 1 ] || show tap
    expect "json: each fault fails exactly its check, with a reason that says why" python_check json '
import json, sys
doc = json.load(sys.stdin)
faults = {
    1: ("temperature", "fail", "WDGReadTemp answered status 7"),
    2: ("watchdog", "fail", "after the last pet, allowed up to 2100 ms"),
    3: ("watchdog", "fail", "did not time out within 4000 ms"),
    4: ("irq", "fail", "the time-out raised no IRQ"),
    5: ("loopback", "fail", "TTL In 0 reads low instead of HIGH"),
    6: ("identity", "fail", "QueryCardID answered status 5"),
}
assert doc["passed"] is False
for card in doc["cards"]:
    fault = faults.get(card["index"])
    for check in card["checks"]:
        where = "card %d %s" % (card["index"], check["name"])
        if fault and check["name"] == fault[0]:
            assert check["result"] == fault[1], (where, check)
            assert fault[2] in check["reason"], (where, check["reason"])
        elif card["index"] == 3 and check["name"] == "irq":
            assert check["result"] == "skip", (where, check)
        else:
            assert check["result"] == "pass", (where, check)
late = [c for c in doc["cards"][2]["checks"] if c["name"] == "watchdog"][0]
assert 2490 <= late["figures"][0]["value"] <= 2510, late
assert doc["cards"][6]["identifier"] is None and doc["cards"][6]["name"] is None
'
    expect "tap: six failures, one skip" python_check tap '
import re, sys
text = sys.stdin.read()
failed = re.findall(r"^not ok \d+ - (card \d \w+)$", text, re.M)
assert failed == ["card 1 temperature", "card 2 watchdog", "card 3 watchdog", "card 4 irq",
                  "card 5 loopback", "card 6 identity"], failed
assert re.findall(r"^ok \d+ - (card \d \w+) # SKIP", text, re.M) == ["card 3 irq"]
assert text.count("\n  ---\n") == 6 and text.count("\n  ...\n") == 6
assert re.search(r"^1\.\.49$", text, re.M)
'
    trace=$work/json.err
    expect "trace: the never-timing-out watchdog was stopped" grep -q '^travosk-sim: card 3: watchdog stopped' "$trace"
    expect "trace: the wait the time-out left pending was aborted" grep -q '^travosk-sim: card 4: IRQ wait aborted' "$trace"
    expect "trace: outputs left off on every card" bash -c "
        for card in 0 1 2 3 4 5 6; do
            [ \"\$(grep \"^travosk-sim: card \$card: outputs written\" '$trace' | tail -1 | grep -o 'written 0x[0-9a-f]*')\" = 'written 0x00' ] || exit 1
        done"
    ;;
refusals)
    # Standard C++ only: no Qt library, nothing of the window.
    expect "needs no Qt library" bash -c "! readelf -d '$program' | grep -q 'NEEDED.*Qt'"

    # No card library in reach: alone in a directory, without LD_LIBRARY_PATH.
    mkdir "$work/alone"
    cp "$program" "$work/alone/halvoric-cardcheck"
    env -u LD_LIBRARY_PATH "$work/alone/halvoric-cardcheck" >"$work/alone.out" 2>"$work/alone.err"
    echo $? >"$work/alone.status"
    expect "no library: exit status 2 (got $(status_of alone))" [ "$(status_of alone)" = 2 ]
    expect "no library: says which library and why" grep -q \
        '^halvoric-cardcheck: Cannot load the card library libtravosk.so: libtravosk.so: cannot open shared object file' \
        "$work/alone.err" || show alone

    if [ -n "$incomplete_dir" ]; then
        env LD_LIBRARY_PATH="$incomplete_dir" "$program" >"$work/incomplete.out" 2>"$work/incomplete.err"
        echo $? >"$work/incomplete.status"
        expect "incomplete library: exit status 2" [ "$(status_of incomplete)" = 2 ]
        expect "incomplete library: names the missing operation" grep -q \
            '^halvoric-cardcheck: The card library libtravosk.so lacks the operation WDGPet: ' "$work/incomplete.err" ||
            show incomplete
    fi

    start nocard "TRAVOSK_SIM=cards=0" "TRAVOSK_SIM_TRACE=1" --
    start nosuchcard -- --card 2
    start badnumber -- --card=1x
    start list "TRAVOSK_SIM=cards=3;card1.idstatus=5" -- --list
    start help -- --help
    wait_all
    expect "no card: exit status 2" [ "$(status_of nocard)" = 2 ]
    expect "no card: says so" grep -q '^halvoric-cardcheck: no card: the card library reports 0 cards$' "$work/nocard.err" ||
        show nocard
    expect "card not listed: exit status 2" [ "$(status_of nosuchcard)" = 2 ]
    expect "card not listed: says which cards there are" grep -q \
        '^halvoric-cardcheck: no card 2: the card library lists cards 0 to 1$' "$work/nosuchcard.err" || show nosuchcard
    expect "bad number: exit status 2" [ "$(status_of badnumber)" = 2 ]
    expect "bad number: says what is wrong and where to look" bash -c "
        grep -qx \"halvoric-cardcheck: card '1x' is not a card number (0 or more)\" '$work/badnumber.err' &&
        grep -qx \"Try 'halvoric-cardcheck --help' for more information.\" '$work/badnumber.err'" || show badnumber
    expect "list: exit status 0, a line per card" bash -c "
        [ \"\$(cat '$work/list.status')\" = 0 ] && [ \"\$(wc -l <'$work/list.out')\" = 3 ] &&
        grep -qx 'card 1: Error 5 getting data: Card 1 (QueryCardID answered status 5)' '$work/list.out'" || show list
    expect "help: exit status 0 and the warning" bash -c "
        [ \"\$(cat '$work/help.status')\" = 0 ] && grep -q 'RESETS THE' '$work/help.out'"
    ;;
signals)
    # A stop signal during the watchdog check: every watchdog that was
    # started is stopped and every IRQ wait that was armed is aborted before
    # the program ends with 128 + the signal's number.
    declare -A signal_numbers=([INT]=2 [TERM]=15 [HUP]=1)
    declare -A program_pids
    for signal in INT TERM HUP; do
        # env executes the program in its own place: $! is the program.
        env "${beside[@]}" TRAVOSK_SIM=cards=3 TRAVOSK_SIM_TRACE=1 "$program" --format json \
            >"$work/$signal.out" 2>"$work/$signal.err" &
        program_pids[$signal]=$!
        pids+=($!)
    done
    # Until every card has been petted once: the watchdog check is under way.
    for _ in $(seq 100); do
        ready=1
        for signal in INT TERM HUP; do
            grep -q '^travosk-sim: card 2: watchdog petted' "$work/$signal.err" || ready=0
        done
        [ "$ready" = 1 ] && break
        sleep 0.1
    done
    for signal in INT TERM HUP; do
        kill -"$signal" "${program_pids[$signal]}"
    done
    for signal in INT TERM HUP; do
        # Bounded: a program that ignored the signal would run on for seconds.
        for _ in $(seq 50); do kill -0 "${program_pids[$signal]}" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "${program_pids[$signal]}" 2>/dev/null
        wait "${program_pids[$signal]}"
        echo $? >"$work/$signal.status"
    done
    pids=()
    for signal in INT TERM HUP; do
        trace=$work/$signal.err
        expected=$((128 + ${signal_numbers[$signal]}))
        expect "SIG$signal: exit status $expected (got $(status_of $signal))" [ "$(status_of $signal)" = "$expected" ] ||
            show "$signal"
        for card in 0 1 2; do
            expect "SIG$signal: card $card's watchdog started, then stopped, never timed out" bash -c "
                grep -q '^travosk-sim: card $card: watchdog started' '$trace' &&
                [ \"\$(grep -E '^travosk-sim: card $card: watchdog (started|petted|stopped)' '$trace' | tail -1)\" = \
                  'travosk-sim: card $card: watchdog stopped' ] &&
                ! grep -q '^travosk-sim: card $card: watchdog timed out' '$trace'"
            expect "SIG$signal: card $card's IRQ wait armed, then aborted" bash -c "
                [ \"\$(grep -E '^travosk-sim: card $card: IRQ (armed|wait aborted)' '$trace' | tail -1)\" = \
                  'travosk-sim: card $card: IRQ wait aborted' ]"
        done
        expect "SIG$signal: says it stopped the watchdogs" grep -q \
            "^halvoric-cardcheck: stopped by signal ${signal_numbers[$signal]}; the watchdogs it started are stopped" "$trace"
        expect "SIG$signal: the report says interrupted" python_check "$signal" '
import json, sys
doc = json.load(sys.stdin)
assert doc["interrupted"] is True and doc["passed"] is False
for card in doc["cards"]:
    for check in card["checks"]:
        if check["name"] in ("watchdog", "irq"):
            assert check["result"] == "fail" and "interrupted" in check["reason"], check
'
    done
    ;;
terminal)
    # On a terminal (script(1) makes one): a progress line while the timed
    # checks run, verdicts in colour unless NO_COLOR is set.
    if ! command -v script >/dev/null; then
        echo "script(1) is missing: no terminal to run on"
        exit 77
    fi
    on_terminal() { # <name> <command line>
        env "${beside[@]}" timeout -s KILL 40 script -qefc "$2" /dev/null >"$work/$1.out" 2>&1
        echo $? >"$work/$1.status"
    }
    quick="'$program' --only status,sound"
    on_terminal colour "$quick"
    on_terminal nocolour "NO_COLOR=1 $quick"
    on_terminal stdoutonly "$quick 2>/dev/null"
    on_terminal json "'$program' --only status,sound --format json 2>/dev/null"
    for name in colour nocolour stdoutonly json; do
        expect "$name: exit status 0" [ "$(status_of $name)" = 0 ] || show $name
    done
    expect "colour: green verdicts" grep -q $'\x1b\\[32mPASS\x1b\\[0m' "$work/colour.out"
    expect "colour: the progress line, rewritten in place" grep -q $'\rhalvoric-cardcheck: timed checks running on 2 of 2: ' "$work/colour.out"
    expect "NO_COLOR: no escape sequence" bash -c "! grep -q $'\x1b' '$work/nocolour.out'"
    expect "stderr elsewhere: the progress line on stdout" grep -q 'timed checks running' "$work/stdoutonly.out"
    expect "json: no progress line in the document" bash -c "! grep -q 'timed checks' '$work/json.out'"
    ;;
*)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]

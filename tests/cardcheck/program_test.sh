#!/usr/bin/env bash
# halvoric-cardcheck itself on the simulated card library beside it in the
# build tree. The simulator's trace is the witness of what happened to the
# cards. Runs that do not depend on each other run at once: each watchdog
# check takes seconds of waiting, not of work.
# usage: program_test.sh passes|faults|refusals|signals|hangup|hang|list|output|undo|terminal|verdicts|junit|reset|after_reset
#        <program> <directory of a library lacking WDGPet> <directory of a library whose WDGStop and sound off fail>
#        <directory of a library over watchdogs that restart the machine (and never do)>
set -u
case_name=$1
program=$2
incomplete_dir=${3:-}
failing_undo_dir=${4:-}
machine_dir=${5:-}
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
    expect "text: summary line" grep -qx '2 cards, 12 checks: 12 passed, 0 failed, 0 inconclusive, 0 skipped' "$work/text.out"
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
assert doc["summary"] == {"cards": 2, "checks": 12, "passed": 12, "failed": 0, "inconclusive": 0, "skipped": 0}, doc["summary"]
assert doc["cards_reported"] == 2 and doc["cards_left_out"] == 0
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
        '^halvoric-cardcheck: no card 2: the card library reports cards 0 to 1$' "$work/nosuchcard.err" || show nosuchcard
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
    declare -A signal_numbers=([INT]=2 [TERM]=15 [HUP]=1 [QUIT]=3)
    declare -A program_pids
    for signal in INT TERM HUP QUIT; do
        # env executes the program in its own place: $! is the program.
        env "${beside[@]}" TRAVOSK_SIM=cards=3 TRAVOSK_SIM_TRACE=1 "$program" --format json \
            >"$work/$signal.out" 2>"$work/$signal.err" &
        program_pids[$signal]=$!
        pids+=($!)
    done
    # Until every card has been petted once: the watchdog check is under way.
    for _ in $(seq 100); do
        ready=1
        for signal in INT TERM HUP QUIT; do
            grep -q '^travosk-sim: card 2: watchdog petted' "$work/$signal.err" || ready=0
        done
        [ "$ready" = 1 ] && break
        sleep 0.1
    done
    for signal in INT TERM HUP QUIT; do
        kill -"$signal" "${program_pids[$signal]}"
    done
    for signal in INT TERM HUP QUIT; do
        # Bounded: a program that ignored the signal would run on for seconds.
        for _ in $(seq 50); do kill -0 "${program_pids[$signal]}" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "${program_pids[$signal]}" 2>/dev/null
        wait "${program_pids[$signal]}"
        echo $? >"$work/$signal.status"
    done
    pids=()
    for signal in INT TERM HUP QUIT; do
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
hangup)
    # A terminal hang-up: two SIGHUPs microseconds apart during the watchdog
    # check. Both lead to the clean-up: every watchdog stopped, every wait
    # aborted. Under nohup (SIGHUP inherited as ignored) the check goes on.
    runs="1 2 3"
    declare -A program_pids
    for run in $runs; do
        env "${beside[@]}" TRAVOSK_SIM=cards=3 TRAVOSK_SIM_TRACE=1 "$program" --only watchdog,irq \
            >"$work/hup$run.out" 2>"$work/hup$run.err" &
        program_pids[$run]=$!
        pids+=($!)
    done
    (trap '' HUP; exec env "${beside[@]}" TRAVOSK_SIM=cards=1 TRAVOSK_SIM_TRACE=1 "$program" --only watchdog \
        >"$work/nohup.out" 2>"$work/nohup.err") &
    nohup_pid=$!
    pids+=($!)
    for name in hup1 hup2 hup3 nohup; do
        for _ in $(seq 100); do
            grep -q '^travosk-sim: card 0: watchdog petted' "$work/$name.err" 2>/dev/null && break
            sleep 0.1
        done
    done
    for run in $runs; do
        kill -HUP "${program_pids[$run]}"; kill -HUP "${program_pids[$run]}"
    done
    kill -HUP "$nohup_pid"
    for run in $runs; do
        for _ in $(seq 50); do kill -0 "${program_pids[$run]}" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "${program_pids[$run]}" 2>/dev/null
        wait "${program_pids[$run]}"
        echo $? >"$work/hup$run.status"
    done
    wait "$nohup_pid"
    echo $? >"$work/nohup.status"
    pids=()
    for run in $runs; do
        trace=$work/hup$run.err
        expect "run $run: exit status 129 (got $(status_of hup$run))" [ "$(status_of hup$run)" = 129 ] || show hup$run
        for card in 0 1 2; do
            expect "run $run: card $card's watchdog stopped, its wait aborted, no time-out" bash -c "
                [ \"\$(grep -E '^travosk-sim: card $card: watchdog (started|petted|stopped)' '$trace' | tail -1)\" = \
                  'travosk-sim: card $card: watchdog stopped' ] &&
                [ \"\$(grep -E '^travosk-sim: card $card: IRQ (armed|wait aborted)' '$trace' | tail -1)\" = \
                  'travosk-sim: card $card: IRQ wait aborted' ] &&
                ! grep -q '^travosk-sim: card $card: watchdog timed out' '$trace'"
        done
        expect "run $run: not ended at once" bash -c "! grep -q 'ended by signal' '$trace'"
    done
    expect "nohup: the check runs to its end and passes (got $(status_of nohup))" [ "$(status_of nohup)" = 0 ] ||
        show nohup
    ;;
hang)
    # A card call that never returns: a signal says which call on which
    # card the program waits for and what it started; a second one, a
    # moment later, ends it at once saying what may still run.
    env "${beside[@]}" 'TRAVOSK_SIM=cards=3;card1.hang=WDGPet' TRAVOSK_SIM_TRACE=1 "$program" \
        >"$work/hang.out" 2>"$work/hang.err" &
    hang_pid=$!
    pids+=($!)
    for _ in $(seq 100); do
        grep -q '^travosk-sim: card 1: WDGPet called: this call never returns' "$work/hang.err" && break
        sleep 0.1
    done
    kill -INT "$hang_pid"
    for _ in $(seq 50); do grep -q 'a second signal' "$work/hang.err" && break; sleep 0.1; done
    sleep 0.3
    kill -TERM "$hang_pid"
    for _ in $(seq 50); do kill -0 "$hang_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$hang_pid" 2>/dev/null
    wait "$hang_pid"
    echo $? >"$work/hang.status"
    pids=()
    expect "hang: exit status 143 (got $(status_of hang))" [ "$(status_of hang)" = 143 ] || show hang
    expect "hang: the first signal tells the call awaited and what was started" grep -q \
        '^halvoric-cardcheck: signal 2: waiting for WDGPet on card 1, called [0-9.]* s ago, to return' "$work/hang.err"
    expect "hang: ... and what it started" grep -qx \
        'halvoric-cardcheck: started and not yet undone: the watchdog of cards 0, 1, 2; the IRQ wait of cards 0, 1, 2' \
        "$work/hang.err"
    expect "hang: the second ends it, saying what may still run" bash -c "
        grep -q '^halvoric-cardcheck: ended by signal 15 while waiting for WDGPet on card 1' '$work/hang.err' &&
        grep -qx 'halvoric-cardcheck: may still be running: the watchdog of cards 0, 1, 2; the IRQ wait of cards 0, 1, 2' \
            '$work/hang.err'" || show hang
    ;;
list)
    # --list reads only the cards asked for: card 0's identifier needs
    # WDGInit, which the trace shows.
    start one "TRAVOSK_SIM=cards=3" "TRAVOSK_SIM_TRACE=1" -- -c 1 -c 2 --list
    # A signal while slow names are read: the cards after the current one
    # are left alone, and the status says the list was cut short.
    env "${beside[@]}" 'TRAVOSK_SIM=cards=3;card1.slow.QueryCardName=1500;card2.id=0x8080' TRAVOSK_SIM_TRACE=1 \
        "$program" --list >"$work/slow.out" 2>"$work/slow.err" &
    slow_pid=$!
    pids+=($!)
    for _ in $(seq 50); do grep -q '^travosk-sim: card 1: watchdog initialised' "$work/slow.err" && break; sleep 0.1; done
    kill -INT "$slow_pid"
    wait "$slow_pid"
    echo $? >"$work/slow.status"
    wait_all
    expect "one: exit status 0, cards 1 and 2 listed" bash -c "
        [ \"\$(cat '$work/one.status')\" = 0 ] && [ \"\$(cut -d: -f1 '$work/one.out' | tr '\n' ' ')\" = 'card 1 card 2 ' ]" ||
        show one
    expect "one: card 0 not touched" bash -c "! grep -q '^travosk-sim: card 0:' '$work/one.err'" || show one
    expect "slow: exit status 130 (got $(status_of slow))" [ "$(status_of slow)" = 130 ] || show slow
    expect "slow: the cards read are listed, card 2 untouched" bash -c "
        [ \"\$(cut -d: -f1 '$work/slow.out' | tr '\n' ' ')\" = 'card 0 card 1 ' ] &&
        ! grep -q '^travosk-sim: card 2:' '$work/slow.err'" || show slow
    expect "slow: says it waits for the slow name" grep -q \
        '^halvoric-cardcheck: signal 2: waiting for QueryCardName on card 1' "$work/slow.err"
    ;;
output)
    # Output that cannot be written is an error, whatever is written.
    quick=(--only identity,status)
    for args in "${quick[*]}" "${quick[*]} --format tap" "${quick[*]} --format json" "--list" "--help" "--version"; do
        name=full_$(echo "$args" | tr -c 'a-z\n' '_')
        # shellcheck disable=SC2086
        env "${beside[@]}" "$program" $args >/dev/full 2>"$work/$name.err"
        echo $? >"$work/$name.status"
        expect "$args > /dev/full: status 2 (got $(status_of $name)), says why" bash -c "
            [ \"\$(cat '$work/$name.status')\" = 2 ] &&
            grep -qx 'halvoric-cardcheck: cannot write to standard output: No space left on device' '$work/$name.err'" ||
            cat "$work/$name.err"
    done
    for args in "${quick[*]}" "--list" "--version"; do
        name=closed_$(echo "$args" | tr -c 'a-z\n' '_')
        # shellcheck disable=SC2086
        env "${beside[@]}" "$program" $args >&- 2>"$work/$name.err"
        echo $? >"$work/$name.status"
        expect "$args with stdout closed: status 2, says why" bash -c "
            [ \"\$(cat '$work/$name.status')\" = 2 ] &&
            grep -qx 'halvoric-cardcheck: cannot write to standard output: it is closed' '$work/$name.err'" ||
            cat "$work/$name.err"
    done
    # A pipe whose reader is gone: SIGPIPE does not end the program.
    expect "closed pipe: status 2, says why" python3 -c '
import os, subprocess, sys
program, beside = sys.argv[1], sys.argv[2:]
env = dict(os.environ)
for item in beside:
    key, value = item.split("=", 1)
    env[key] = value
read_end, write_end = os.pipe()
os.close(read_end)
run = subprocess.run([program, "--only", "status", "--format", "json"], stdout=write_end,
                     stderr=subprocess.PIPE, env=env)
err = run.stderr.decode()
assert run.returncode == 2, (run.returncode, err)
assert "cannot write to standard output: Broken pipe" in err, err
' "$program" "${beside[@]}"
    # Stdin closed: no matter, the report comes as usual.
    env "${beside[@]}" "$program" --only status <&- >"$work/nostdin.out" 2>"$work/nostdin.err"
    echo $? >"$work/nostdin.status"
    expect "stdin closed: status 0" [ "$(status_of nostdin)" = 0 ] || show nostdin
    # A signal while the report is written (a reader that takes its time):
    # the whole report, then 128 + N.
    mkfifo "$work/fifo"
    (exec 4<"$work/fifo"; until [ -e "$work/signalled" ]; do sleep 0.1; done; cat <&4 >"$work/slowreader.out") &
    reader_pid=$!
    env "${beside[@]}" TRAVOSK_SIM=cards=64 "$program" --only identity,temperature,status,inputs --format json \
        >"$work/fifo" 2>"$work/slowreader.err" &
    writer_pid=$!
    pids+=($! "$reader_pid")
    # Blocked on the full pipe: the kernel says so, or it has long been.
    for _ in $(seq 50); do grep -q pipe "/proc/$writer_pid/wchan" 2>/dev/null && break; sleep 0.1; done
    kill -INT "$writer_pid"
    touch "$work/signalled"
    wait "$writer_pid"
    echo $? >"$work/slowreader.status"
    wait "$reader_pid"
    pids=()
    expect "signal while writing: status 130 (got $(status_of slowreader))" [ "$(status_of slowreader)" = 130 ] ||
        show slowreader
    expect "signal while writing: the report is whole" python_check slowreader '
import json, sys
assert len(json.load(sys.stdin)["cards"]) == 64
'
    ;;
undo)
    # Undos that fail: told on stderr at once, in the check's result, and
    # the exit status is not 0 (a stand-in library, as the simulator's
    # WDGStop never fails).
    if [ -z "$failing_undo_dir" ]; then
        echo "no library with failing undos given"
        exit 77
    fi
    start run "LD_LIBRARY_PATH=$failing_undo_dir" -- -c 1 --only watchdog,sound --format json
    env LD_LIBRARY_PATH="$failing_undo_dir" "$program" -c 2 --only watchdog >"$work/stopped.out" 2>"$work/stopped.err" &
    stopped_pid=$!
    pids+=($!)
    # Anywhere in its seven seconds of pets and waiting for a time-out.
    sleep 2
    kill -INT "$stopped_pid"
    wait "$stopped_pid"
    echo $? >"$work/stopped.status"
    wait_all
    expect "run: exit status 1 (got $(status_of run))" [ "$(status_of run)" = 1 ] || show run
    expect "run: each failed undo told on stderr" bash -c "
        grep -qx 'halvoric-cardcheck: card 1: WDGStop answered status 7; its watchdog may still be running' '$work/run.err' &&
        grep -qx 'halvoric-cardcheck: card 1: GenericVendorWrite answered status 3; its sound may still be on' '$work/run.err'" ||
        show run
    expect "run: the checks fail, saying why" python_check run '
import json, sys
checks = {c["name"]: c for c in json.load(sys.stdin)["cards"][0]["checks"]}
assert checks["watchdog"]["result"] == "fail", checks["watchdog"]
assert checks["watchdog"]["reason"].endswith("; WDGStop answered status 7; its watchdog may still be running"), checks["watchdog"]
assert checks["sound"]["result"] == "fail", checks["sound"]
assert checks["sound"]["reason"] == "OFF (ALL): GenericVendorWrite answered status 3; its sound may still be on", checks["sound"]
'
    expect "stopped: exit status 130 (got $(status_of stopped))" [ "$(status_of stopped)" = 130 ] || show stopped
    expect "stopped: says the watchdog may still run" bash -c "
        grep -qx 'halvoric-cardcheck: card 2: WDGStop answered status 7; its watchdog may still be running' '$work/stopped.err' &&
        grep -qx 'halvoric-cardcheck: stopped by signal 2; may still be running: the watchdog of card 2' '$work/stopped.err'" ||
        show stopped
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
    on_terminal dumb "TERM=dumb $quick"
    on_terminal clocale "LC_ALL=C '$program' --only temperature 2>/dev/null"
    for name in colour nocolour stdoutonly json dumb clocale; do
        expect "$name: exit status 0" [ "$(status_of $name)" = 0 ] || show $name
    done
    expect "colour: green verdicts" grep -q $'\x1b\\[32mPASS\x1b\\[0m' "$work/colour.out"
    expect "colour: the progress line, rewritten in place" grep -q $'\rhalvoric-cardcheck: timed checks running on 2 of 2: ' "$work/colour.out"
    expect "NO_COLOR: no escape sequence" bash -c "! grep -q $'\x1b' '$work/nocolour.out'"
    expect "TERM=dumb: no escape sequence" bash -c "! grep -q $'\x1b' '$work/dumb.out'"
    expect "LC_ALL=C: degrees in ASCII" grep -q 'temperature: [0-9.]* degC' "$work/clocale.out" || show clocale
    expect "stderr elsewhere: the progress line on stdout" grep -q 'timed checks running' "$work/stdoutonly.out"
    expect "json: no progress line in the document" bash -c "! grep -q 'timed checks' '$work/json.out'"
    ;;
verdicts)
    # Status reads of 200 ms cannot place a time-out within the 5 % allowed:
    # neither a perfect card (0) nor one 7.5 % late (1) gets a verdict it
    # has not earned.
    slow='cards=2;card0.slow.WDGReadStatus=200;card1.slow.WDGReadStatus=200;card1.late=150'
    start slow "TRAVOSK_SIM=$slow" -- --only watchdog --format json
    start quick -- --only watchdog --format json
    start loopback "TRAVOSK_SIM=cards=1;card0.noloopback=1" -- --only identity --loopback
    start many "TRAVOSK_SIM=cards=300" -- --only identity --format json
    start manytap "TRAVOSK_SIM=cards=300" -- --only identity --format tap
    start lastcard "TRAVOSK_SIM=cards=300" -- --only identity --card 299 --format json
    start listtap -- --list --format tap
    start listjson -- --list --format json
    start finetolerance -- --tolerance 0.1
    wait_all
    expect "slow reads: exit status 3, inconclusive (got $(status_of slow))" [ "$(status_of slow)" = 3 ] || show slow
    expect "slow reads: the perfect card does not fail, the late one does not pass" python_check slow '
import json, sys
doc = json.load(sys.stdin)
perfect, late = (card["checks"][0] for card in doc["cards"])
assert perfect["result"] != "fail" and late["result"] != "pass", (perfect, late)
assert "status reads took 2" in perfect["reason"], perfect["reason"]
assert doc["summary"]["inconclusive"] >= 1 and doc["passed"] is False, doc["summary"]
for check in (perfect, late):
    figures = {f["name"]: f["value"] for f in check["figures"]}
    print("200 ms reads: delay %.1f ms, uncertainty %.1f ms" % (figures["delay"], figures["uncertainty"]))
'
    expect "quick reads: every watchdog passes within a few ms" python_check quick '
import json, sys
doc = json.load(sys.stdin)
for card in doc["cards"]:
    check = card["checks"][0]
    figures = {f["name"]: f["value"] for f in check["figures"]}
    print("quick reads: delay %.1f ms, uncertainty %.1f ms" % (figures["delay"], figures["uncertainty"]))
    assert check["result"] == "pass" and figures["uncertainty"] < 50, check
'
    expect "--only identity --loopback without a plug: exit status 1" [ "$(status_of loopback)" = 1 ] || show loopback
    expect "--only identity --loopback: the loopback check ran" grep -q '^card 0  loopback     FAIL' "$work/loopback.out" ||
        show loopback
    expect "300 cards: the first 256 checked, the rest said left out" python_check many '
import json, sys
doc = json.load(sys.stdin)
assert len(doc["cards"]) == 256 and doc["cards_reported"] == 300 and doc["cards_left_out"] == 44, doc["summary"]
'
    expect "300 cards: a TAP comment says so" grep -q '^# the card library reports 300 cards; 44 were left out' \
        "$work/manytap.out"
    expect "300 cards: --card 299 checks the last" python_check lastcard '
import json, sys
doc = json.load(sys.stdin)
assert [c["index"] for c in doc["cards"]] == [299] and doc["cards_left_out"] == 0, doc
assert doc["cards"][0]["checks"][0]["result"] == "pass"
'
    expect "--list as TAP" bash -c "grep -qx 'ok 2 - card 1 # 0x8081 Simulated watchdog card 1' '$work/listtap.out' &&
        grep -qx '1..2' '$work/listtap.out'" || show listtap
    expect "--list as JSON" python_check listjson '
import json, sys
doc = json.load(sys.stdin)
assert [c["identifier"] for c in doc["cards"]] == ["0x8080", "0x8081"], doc
'
    expect "a tolerance finer than a poll: exit status 2" [ "$(status_of finetolerance)" = 2 ]
    expect "a tolerance finer than a poll: says why" grep -q 'finer than the check can measure' "$work/finetolerance.err"
    ;;
junit)
    # JUnit XML as the readers take it: well-formed, the counts in the
    # attributes those of the elements, a failure, an error for an
    # inconclusive check, a skip.
    scenario='cards=3;card1.late=500;card2.slow.WDGReadStatus=200;card2.late=150'
    start junit "TRAVOSK_SIM=$scenario" -- --format junit
    start list "TRAVOSK_SIM=cards=2;card1.idstatus=5" -- --list --format junit
    wait_all
    expect "junit: exit status 1 (got $(status_of junit))" [ "$(status_of junit)" = 1 ] || show junit
    expect "junit: one suite per card, one case per check, counts that add up" python_check junit '
import sys
import xml.etree.ElementTree as ET
root = ET.fromstring(sys.stdin.buffer.read())
assert root.tag == "testsuites" and root.get("name") == "halvoric-cardcheck", root.attrib
suites = root.findall("testsuite")
assert [s.get("name") for s in suites] == ["card 0", "card 1", "card 2"], [s.get("name") for s in suites]
def count(element, tag):
    return len(element.findall(".//testcase/" + tag))
for element in [root] + suites:
    assert int(element.get("tests")) == len(element.findall(".//testcase")), element.attrib
    for attribute, tag in (("failures", "failure"), ("errors", "error"), ("skipped", "skipped")):
        assert int(element.get(attribute)) == count(element, tag), (element.attrib, attribute)
def case(card, check):
    found = [c for c in suites[card].findall("testcase") if c.get("name") == check]
    assert len(found) == 1 and found[0].get("classname") == "halvoric-cardcheck.card%d" % card, found
    return found[0]
assert [c.get("name") for c in suites[0].findall("testcase")] == ["identity", "temperature", "status", "watchdog", "irq", "inputs"]
assert len(case(0, "watchdog")) == 1 and case(0, "watchdog")[0].tag == "system-out"
late = case(1, "watchdog").find("failure")
assert late is not None and "allowed up to 2100 ms" in late.get("message"), ET.tostring(case(1, "watchdog"))
slow = case(2, "watchdog").find("error")
assert slow is not None and slow.get("type") == "inconclusive" and "status reads took" in slow.get("message"), ET.tostring(case(2, "watchdog"))
props = {p.get("name"): p.get("value") for p in suites[1].find("properties")}
assert props["identifier"] == "0x8081" and props["name"] == "Simulated watchdog card 1", props
'
    expect "junit --list: a case per card, a failure where a query failed" python_check list '
import sys
import xml.etree.ElementTree as ET
root = ET.fromstring(sys.stdin.buffer.read())
assert root.get("tests") == "2" and root.get("failures") == "1", root.attrib
cases = root.findall(".//testcase")
assert cases[0].find("failure") is None and cases[1].find("failure") is not None
'
    ;;
reset)
    # On a library whose watchdogs restart the machine: the reset test runs
    # only when allowed and alone; the stand-in never restarts, so the test
    # fails and its watchdog is stopped; a stop signal ends it cleanly; a
    # program killed outright leaves its record, which a later
    # --after-reset judges. The stand-in's time-out is 1234.5 ms.
    [ -n "$machine_dir" ] || { echo "SKIP: no library over the machine's watchdogs given"; exit 77; }
    lib="LD_LIBRARY_PATH=$machine_dir"
    start skipped "$lib" "XDG_STATE_HOME=$work/skipped" -- --format json
    start notalone "$lib" "XDG_STATE_HOME=$work/notalone" -- --card 1 --allow-reset --format tap
    start norestart "$lib" "XDG_STATE_HOME=$work/norestart" -- --card 1 --only watchdog --allow-reset
    wait_all
    expect "not allowed: exit status 0, the other checks pass (got $(status_of skipped))" [ "$(status_of skipped)" = 0 ] ||
        show skipped
    expect "not allowed: every watchdog and irq check skipped, saying how to run the reset test" python_check skipped '
import json, sys
doc = json.load(sys.stdin)
for card in doc["cards"]:
    for check in card["checks"]:
        if check["name"] in ("watchdog", "irq"):
            assert check["result"] == "skip", check
            assert "(/nonexistent/watchdog%d) restarts the machine" % card["index"] in check["reason"], check["reason"]
            assert check["reason"].endswith("the reset test runs with --card %d --only watchdog --allow-reset" % card["index"]), check["reason"]
        else:
            assert check["result"] == "pass", check
'
    expect "allowed beside other checks: skipped, run it alone" grep -q \
        '^ok 4 - card 1 watchdog # SKIP not run: the reset test restarts the machine, which would cut this run.s other checks short; run it alone with --card 1 --only watchdog --allow-reset$' \
        "$work/notalone.out" || show notalone
    expect "no restart: exit status 1 (got $(status_of norestart))" [ "$(status_of norestart)" = 1 ] || show norestart
    expect "no restart: fails, still running past the time-out and tolerance" grep -q \
        '^card 1  watchdog     FAIL  did not restart the machine: still running 129[0-9.]* ms after the last pet, allowed up to 1296.2 ms (expected: 1234.5 ms ± 5 %)$' \
        "$work/norestart.out" || show norestart
    expect "no restart: said at once that the machine is to restart" grep -q \
        '^halvoric-cardcheck: card 1: the reset test has armed /nonexistent/watchdog1: the machine is to restart in about 4.2 s, 1234.5 ms after the last pet' \
        "$work/norestart.err" || show norestart
    expect "no restart: no record left to judge" bash -c "[ -z \"\$(ls -A '$work/norestart/halvoric-sample')\" ]"

    # SIGINT during the pets; then SIGKILL while the test waits for the restart.
    for name in interrupted killed; do
        env "${beside[@]}" "$lib" "XDG_STATE_HOME=$work/$name" "$program" --card 0 --only watchdog --allow-reset \
            >"$work/$name.out" 2>"$work/$name.err" &
        eval "${name}_pid=$!"
        pids+=($!)
    done
    record() { echo "$work/$1/halvoric-sample/nonexistent-watchdog0.reset-test"; }
    for _ in $(seq 100); do
        grep -q '^pet 1 ' "$(record interrupted)" 2>/dev/null && break
        sleep 0.05
    done
    kill -INT "$interrupted_pid"
    for _ in $(seq 200); do
        grep -q '^pet 3 ' "$(record killed)" 2>/dev/null && break
        sleep 0.05
    done
    sleep 0.3
    kill -KILL "$killed_pid"
    wait "$interrupted_pid"; echo $? >"$work/interrupted.status"
    wait "$killed_pid" 2>/dev/null
    pids=()
    expect "SIGINT: exit status 130 (got $(status_of interrupted))" [ "$(status_of interrupted)" = 130 ] || show interrupted
    expect "SIGINT: the watchdog check interrupted" grep -q '^card 0  watchdog     FAIL  interrupted before the check ended$' \
        "$work/interrupted.out" || show interrupted
    expect "SIGINT: no record left to judge" bash -c "[ ! -e '$(record interrupted)' ]"
    killed=$(record killed)
    expect "SIGKILL: the record stays, with a heartbeat after the last pet" python3 -c '
import sys
lines = open(sys.argv[1]).read().splitlines()
last_pet = max(i for i, l in enumerate(lines) if l.startswith("pet 3 "))
beats = [l for l in lines[last_pet:] if l.startswith("beat ")]
assert len(beats) >= 5 and not any(l.startswith(("end ", "crashed")) for l in lines), (len(beats), lines[-3:])
' "$killed" || { cat "$killed"; }
    # What a restart leaves: the same record, seen from another boot.
    sed -i 's/^boot [^ ]* /boot an-earlier-boot /' "$killed"
    env "${beside[@]}" "$lib" "XDG_STATE_HOME=$work/killed" RECORDING_STATUS_CELL=0x2000 "$program" --after-reset \
        >"$work/judged.out" 2>"$work/judged.err"
    echo $? >"$work/judged.status"
    expect "judged after the restart: the heartbeats ended with the program, an early restart (exit status $(status_of judged))" \
        grep -q '^card 0  watchdog     FAIL  restarted early: [0-9.]* ms ± [0-9.]* ms after the last pet, allowed from 1172.8 ms' \
        "$work/judged.out" || show judged
    expect "judged after the restart: the record deleted" bash -c "[ ! -e '$killed' ]"
    ;;
after_reset)
    # --after-reset on records as a restart leaves them, in each format.
    [ -n "$machine_dir" ] || { echo "SKIP: no library over the machine's watchdogs given"; exit 77; }
    lib="LD_LIBRARY_PATH=$machine_dir"
    # write_record <name> <device> <ms from the last pet to the last beat>
    write_record() {
        mkdir -p "$work/$1/halvoric-sample"
        python3 - "$work/$1/halvoric-sample/${2//\//-}.reset-test" "$2" "$3" <<'EOF'
import sys
path, device, after = sys.argv[1], sys.argv[2], int(sys.argv[3])
ms = 1000000
wall, steady = 1800000000000000000, 5000 * ms
lines = ["halvoric-sample reset-test record 1", "device " + device, "card Recorder", "flags 3",
         "boot an-earlier-boot %d" % (wall - 60000 * ms), "timeout 1234.5", "tolerance 5",
         "heartbeat 25000000", "created %d %d" % (wall, steady)]
at = lambda t: "%d %d" % (wall + t * ms, steady + t * ms)
lines += ["starting " + at(1), "started " + at(2), "armed 1234.5 " + at(3)]
for pet in (1, 2, 3):
    lines.append("pet %d %d %d %d" % (pet, wall + 1000 * pet * ms, steady + 1000 * pet * ms, steady + (1000 * pet + 1) * ms))
t = 3025
while t <= 3000 + after:
    lines.append("beat %s 1000000" % at(t))
    t += 25
open(path, "w").write("\n".join(lines) + "\n")
EOF
    }
    for format in text tap json junit; do
        write_record "$format" /nonexistent/watchdog1 1225
        start "$format" "$lib" "XDG_STATE_HOME=$work/$format" RECORDING_STATUS_CELL=0x2000 -- --after-reset --format "$format"
    done
    write_record notcardreset /nonexistent/watchdog1 1225
    start notcardreset "$lib" "XDG_STATE_HOME=$work/notcardreset" RECORDING_STATUS_CELL=0 -- --after-reset --format tap
    write_record corrupt /nonexistent/watchdog1 1225
    echo "pet three" >>"$work/corrupt/halvoric-sample/-nonexistent-watchdog1.reset-test"
    write_record missing /nonexistent/watchdog9 1225
    start corrupt "$lib" "XDG_STATE_HOME=$work/corrupt" -- --after-reset
    start missing "$lib" "XDG_STATE_HOME=$work/missing" -- --after-reset
    start none "$lib" "XDG_STATE_HOME=$work/none" -- --after-reset --format json
    start withcard "$lib" "XDG_STATE_HOME=$work/none" -- --after-reset --card 1
    wait_all
    for format in text tap json junit; do
        expect "$format: exit status 0 (got $(status_of $format))" [ "$(status_of $format)" = 0 ] || show $format
        expect "$format: the record deleted once reported" bash -c "[ -z \"\$(ls -A '$work/$format/halvoric-sample')\" ]"
    done
    expect "text: the card's watchdog check, when and whose restart" grep -qx \
        'card 1  watchdog     PASS  delay: 1242 ms, expected: 1234.5 ms ± 5 %, uncertainty: ± 18 ms, restarted after: 2027-01-15T08:00:04.225Z, restarted before: 2027-01-15T08:00:04.260Z, restart cause: the watchdog (the driver reported CARDRESET at boot)' \
        "$work/text.out" || show text
    expect "text: the summary" grep -qx '1 card, 1 check: 1 passed, 0 failed, 0 inconclusive, 0 skipped' "$work/text.out"
    expect "tap: one test point" bash -c "grep -qx '1..1' '$work/tap.out' && grep -q '^ok 1 - card 1 watchdog # delay: 1242 ms' '$work/tap.out'" ||
        show tap
    expect "json: the card and its watchdog check" python_check json '
import json, sys
doc = json.load(sys.stdin)
assert doc["passed"] is True and doc["summary"]["checks"] == 1, doc["summary"]
card = doc["cards"][0]
assert card["index"] == 1 and card["name"] == "Recorder", card
check = card["checks"][0]
figures = {f["name"]: f for f in check["figures"]}
assert check["name"] == "watchdog" and check["result"] == "pass", check
assert figures["restarted after"]["value"] == 1800000004.225 and figures["restarted after"]["unit"] == "s", figures
'
    expect "junit: one case, passed" python_check junit '
import sys
import xml.etree.ElementTree as ET
root = ET.fromstring(sys.stdin.buffer.read())
cases = root.findall(".//testcase")
assert root.get("tests") == "1" and root.get("failures") == "0" and root.get("errors") == "0", root.attrib
assert cases[0].get("classname") == "halvoric-cardcheck.card1" and cases[0].get("name") == "watchdog"
assert "restart cause: the watchdog" in cases[0].find("system-out").text
'
    expect "no CARDRESET from a driver that reports its own: inconclusive, exit status 3 (got $(status_of notcardreset))" \
        bash -c "[ '$(status_of notcardreset)' = 3 ] && grep -q 'message: \"the restart was not the watchdog.s' '$work/notcardreset.out'" ||
        show notcardreset
    expect "corrupt: no result, exit status 2 (got $(status_of corrupt))" [ "$(status_of corrupt)" = 2 ] || show corrupt
    expect "corrupt: says which record and why" grep -q \
        "^halvoric-cardcheck: $work/corrupt/halvoric-sample/-nonexistent-watchdog1.reset-test: the record is corrupt: line 65 does not read; no result, the record is deleted$" \
        "$work/corrupt.err" || show corrupt
    expect "corrupt: deleted" bash -c "[ -z \"\$(ls -A '$work/corrupt/halvoric-sample')\" ]"
    expect "a device no card has: kept, exit status 2 (got $(status_of missing))" bash -c "
        [ '$(status_of missing)' = 2 ] && [ -e '$work/missing/halvoric-sample/-nonexistent-watchdog9.reset-test' ] &&
        grep -q 'no card has the device /nonexistent/watchdog9 now; no result, the record is kept' '$work/missing.err'" ||
        show missing
    expect "no record: exit status 0, says so" bash -c "[ '$(status_of none)' = 0 ] &&
        grep -qx 'halvoric-cardcheck: no reset test waits to be reported: there is no record in $work/none/halvoric-sample' '$work/none.err'" ||
        show none
    expect "no record: an empty JSON report" python_check none '
import json, sys
doc = json.load(sys.stdin)
assert doc["cards"] == [] and doc["summary"]["checks"] == 0 and doc["passed"] is True, doc
'
    expect "--after-reset with --card: unusable, exit status 2" bash -c "[ '$(status_of withcard)' = 2 ] &&
        grep -q \"takes no other option but --format, not '--card'\" '$work/withcard.err'" || show withcard
    ;;
*)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]

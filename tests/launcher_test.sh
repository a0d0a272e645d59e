#!/usr/bin/env bash
# The launchers halvoric-sample-sim (on the simulated cards) and
# halvoric-sample-kernel (on the machine's own watchdogs), installed under
# prefixes that LD_LIBRARY_PATH cannot carry as they are (the loader splits
# the list at ':' and ';' and replaces $LIB and the like in it) and under a
# plain one with a space. Checked for each: the list the launcher hands the
# program, its refusals, and the real program coming up on its library while
# a library lacking WDGPet lies in the current directory and at every piece a
# wrongly split list would search. The real program on the machine's
# watchdogs only where there is none: it must not start one.
# usage: launcher_test.sh <cmake> <build dir> <directory of a library lacking WDGPet>
set -u
cmake=$1
build=$2
incomplete=$3/libtravosk.so
export QT_QPA_PLATFORM=offscreen
unset TRAVOSK_SIM TRAVOSK_SIM_TRACE
# Physical, as the launcher finds its own directory with readlink -f.
tmp=$(cd -P "$(mktemp -d)" && pwd)
program_pid=
cleanup() {
    [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
passed=0
failures=0
pass() { echo "ok: $1"; passed=$((passed + 1)); }
fail() {
    echo "FAIL: $1"
    [ $# -lt 2 ] || sed 's/^/    /' "$2"
    failures=$((failures + 1))
}

# env arguments that unset LD_LIBRARY_PATH (<unset>) or set it to the value.
list_env() { # <inherited list or <unset>>
    if [ "$1" = "<unset>" ]; then
        list_env_args=(-u LD_LIBRARY_PATH)
    else
        list_env_args=("LD_LIBRARY_PATH=$1")
    fi
}

# A copy of an installed tree whose program is a stand-in that prints the
# LD_LIBRARY_PATH it was started with.
stub_copy() { # <installed prefix> <copy>
    cp -a "$1" "$2"
    rm "$2/bin/halvoric-sample"
    printf '#!/bin/sh\nprintf "%%s" "${LD_LIBRARY_PATH-<unset>}"\n' >"$2/bin/halvoric-sample"
    chmod +x "$2/bin/halvoric-sample"
}

# Whether this machine shows a watchdog (looked at, never opened).
machine_has_watchdog() {
    compgen -G '/sys/class/watchdog/*' >/dev/null || [ -e /sys/class/misc/watchdog ] ||
        compgen -G '/dev/watchdog*' >/dev/null
}

prefixes=(
    "$tmp/with space"
    "$tmp/colon:and space"
    "$tmp/semi;colon \$LIB"
)

# What follows the simulator's entry, for an inherited LD_LIBRARY_PATH: the
# inherited entries in order, joined by ':', none of them empty.
list_cases=(
    # inherited|rest of the list
    "<unset>|"
    "|"
    ":|"
    ":;:|"
    "/a|:/a"
    "/a:|:/a"
    ":/a|:/a"
    "/a::/b c|:/a:/b c"
    "/a;/b|:/a:/b"
    "/a\$LIB:./here|:/a\$LIB:./here"
)

for prefix in "${prefixes[@]}"; do
    name=${prefix#"$tmp/"}
    if ! "$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1; then
        fail "[$name] cmake --install" "$tmp/install.log"
        continue
    fi
    for kind in sim kernel; do
        launcher=halvoric-sample-$kind
        lib=$(find "$prefix" -path "*/halvoric-sample/$kind/libtravosk.so")
        lib_dir=${lib%/libtravosk.so}
        from_bin=$(realpath -s --relative-to="$prefix/bin" "$lib_dir")
        # The library's directory as the launcher writes it when it can.
        plain_entry=$prefix/bin/$from_bin
        case $plain_entry in
        *[:\;\$]*) first='$ORIGIN/'$from_bin ;;
        *) first=$plain_entry ;;
        esac

        # The list the program gets.
        stub="$prefix stub"
        rm -rf "$stub"
        stub_copy "$prefix" "$stub"
        for case_row in "${list_cases[@]}"; do
            inherited=${case_row%%|*}
            rest=${case_row#*|}
            expected=${first/#"$prefix"/"$stub"}$rest
            list_env "$inherited"
            actual=$(env "${list_env_args[@]}" "$stub/bin/$launcher" 2>"$tmp/err")
            if [ "$actual" = "$expected" ] && [ ! -s "$tmp/err" ]; then
                pass "[$name] $launcher, inherited '$inherited': '$actual'"
            else
                echo "expected '$expected', got '$actual'" >>"$tmp/err"
                fail "[$name] $launcher, inherited '$inherited'" "$tmp/err"
            fi
        done

        # Refusals: exit 1 with a message, the program not started.
        refusal_cases=("library missing|is missing")
        [ "$first" = "$plain_entry" ] || refusal_cases+=("program is a link|cannot pass")
        for case_row in "${refusal_cases[@]}"; do
            what=${case_row%%|*}
            message=${case_row#*|}
            copy="$prefix $what"
            rm -rf "$copy"
            stub_copy "$prefix" "$copy"
            case $what in
            "library missing") rm "${lib/#"$prefix"/"$copy"}" ;;
            "program is a link") ln -sf "$prefix/bin/halvoric-sample" "$copy/bin/halvoric-sample" ;;
            esac
            status=0
            "$copy/bin/$launcher" >"$tmp/out" 2>"$tmp/err" || status=$?
            if [ "$status" -eq 1 ] && [ ! -s "$tmp/out" ] && grep -q "^$launcher: .*$message" "$tmp/err"; then
                pass "[$name] $launcher, $what: $(cat "$tmp/err")"
            else
                echo "exit status $status, program output '$(cat "$tmp/out")'" >>"$tmp/err"
                fail "[$name] $launcher, $what" "$tmp/err"
            fi
        done

        if [ "$kind" = kernel ] && machine_has_watchdog; then
            echo "skipped: [$name] the real program on the machine's watchdogs: this machine has a watchdog"
            continue
        fi

        # The real program, started from a directory holding a library that
        # lacks WDGPet, with the same library planted at every piece of the
        # library's directory split at ':' and ';' (relative pieces count from
        # the current directory, as the loader takes them).
        cwd="$tmp/cwd of $name"
        mkdir -p "$cwd"
        cp "$incomplete" "$cwd/libtravosk.so"
        IFS=':;' read -r -a pieces <<<"$plain_entry"
        if [ "${#pieces[@]}" -gt 1 ]; then
            for piece in "${pieces[@]}"; do
                case $piece in
                "") continue ;;
                /*) trap_dir=$piece ;;
                *) trap_dir=$cwd/$piece ;;
                esac
                mkdir -p "$trap_dir" && cp "$incomplete" "$trap_dir/libtravosk.so"
            done
        fi
        for inherited in "<unset>" "" ":" "/nonexistent:"; do
            list_env "$inherited"
            # The simulator says when it is up; the library over the kernel's
            # watchdogs shows in the program's mappings.
            env -C "$cwd" "${list_env_args[@]}" TRAVOSK_SIM_TRACE=1 "$prefix/bin/$launcher" >/dev/null 2>"$tmp/err" &
            program_pid=$!
            for _ in $(seq 100); do
                grep -q 'watchdog initialised' "$tmp/err" && break
                [ "$kind" = sim ] || ! grep -qF "$lib" "/proc/$program_pid/maps" 2>/dev/null || break
                kill -0 "$program_pid" 2>/dev/null || break
                sleep 0.1
            done
            sleep 0.5
            if grep -q 'lacks the operation WDGPet' "$tmp/err"; then
                fail "[$name] $launcher with inherited '$inherited' loaded a planted library" "$tmp/err"
            elif ! kill -0 "$program_pid" 2>/dev/null; then
                fail "[$name] $launcher with inherited '$inherited' ended early" "$tmp/err"
            elif [ "$kind" = sim ] && ! grep -q '^travosk-sim: card 0: watchdog initialised$' "$tmp/err"; then
                fail "[$name] $launcher with inherited '$inherited' did not initialise simulated card 0" "$tmp/err"
            elif ! grep -qF "$lib" "/proc/$program_pid/maps"; then
                fail "[$name] $launcher with inherited '$inherited' did not load $lib" "$tmp/err"
            else
                pass "[$name] $launcher with inherited '$inherited' runs on its library"
            fi
            kill "$program_pid" 2>/dev/null
            wait "$program_pid" 2>/dev/null
            program_pid=
        done
    done
done

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]

#!/usr/bin/env bash
# Builds the Debian package from a build directory (default: build), extracts
# it into a fresh root and checks what a user would get: the computed
# dependencies, lintian's verdict, the desktop entry, no RUNPATH in the
# program, the hardening of the programs and of the two card libraries (the
# simulated cards, the machine's own watchdogs), the launchers starting the
# programs on them, and the plain program refusing to start clearly without a
# card library. The launchers on the machine's watchdogs are started only on
# a machine that has none: nothing here may start a watchdog.
#
# lintian: an error or a warning fails the check. No warning is left at
# present; one that cannot be fixed (say, one about something CPack cannot
# produce) goes into accepted_warnings below with its reason, and into
# docs/packaging.md. Informational tags (I:) are not
# checked; lintian -I --pedantic shows none either at present.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
"$top/tools/setup.sh"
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

# lintian tags accepted as warnings, each with its reason (none at present).
accepted_warnings=()
lintian --fail-on none "$deb" 2>&1 | { grep -v 'running with root privileges' || true; } >"$work/lintian.log"
unaccepted=$({ grep -E '^(E|W): ' "$work/lintian.log" || true; } | while read -r severity _ tag _; do
    [ "$severity" = W: ] && [[ " ${accepted_warnings[*]} " == *" $tag "* ]] || echo "$severity $tag"
done)
[ -z "$unaccepted" ] || fail "lintian reports errors or warnings not accepted" "$work/lintian.log"
echo "package-test: lintian $(lintian --print-version): $(grep -cE '^W: ' "$work/lintian.log" || true) accepted warnings, no errors"

root=$work/root
dpkg-deb -x "$deb" "$root"
bin=$root/usr/bin

# The reset test's unit for systemd: shipped, enabled by nobody (no link
# under /etc, no maintainer script), and one systemd reads.
unit=$root/usr/lib/systemd/system/halvoric-cardcheck-after-reset.service
[ -f "$unit" ] || fail "the package lacks usr/lib/systemd/system/halvoric-cardcheck-after-reset.service"
[ ! -e "$root/etc/systemd" ] || fail "the package enables a unit: it ships $(find "$root/etc/systemd" | head -n 3)"
dpkg-deb -e "$deb" "$work/control"
for script in preinst postinst prerm postrm; do
    [ ! -e "$work/control/$script" ] || fail "the package has a $script"
done
if command -v systemd-analyze >/dev/null; then
    systemd-analyze verify --man=no "$unit" >"$work/unit.log" 2>&1 || fail "systemd-analyze verify: the unit" "$work/unit.log"
    echo "package-test: the reset test's unit is shipped, not enabled, and systemd reads it"
else
    echo "package-test: the reset test's unit is shipped and not enabled (no systemd-analyze here to read it)"
fi
for program in halvoric-sample halvoric-cardcheck; do
    [ -x "$bin/$program" ] || fail "no $program in the package"
    [ -f "$root/usr/share/man/man1/$program.1.gz" ] || fail "no manual page for $program"
    for launcher in "$program-sim" "$program-kernel"; do
        [ -x "$bin/$launcher" ] || fail "no launcher $launcher in the package"
        [ -f "$root/usr/share/man/man1/$launcher.1.gz" ] || fail "no manual page for $launcher"
    done
    if readelf -d "$bin/$program" | grep -Eq 'RPATH|RUNPATH'; then
        fail "the installed $program keeps a library path: $(readelf -d "$bin/$program" | grep -E 'RPATH|RUNPATH')"
    fi
done

desktop=$root/usr/share/applications/halvoric-sample.desktop
[ -f "$desktop" ] || fail "no desktop entry at ${desktop#"$root"}"
desktop-file-validate "$desktop" >"$work/desktop.log" 2>&1 && [ ! -s "$work/desktop.log" ] ||
    fail "desktop-file-validate ${desktop#"$root"}" "$work/desktop.log"
echo "package-test: desktop-file-validate finds nothing to say about the desktop entry"

# The installed README's links lead to its installed topics and pictures.
doc=$root/usr/share/doc/halvoric-sample
python3 "$top/tests/docs_links_test.py" "$doc" >"$work/links.log" ||
    fail "broken links in ${doc#"$root"}" "$work/links.log"
echo "package-test: the links in ${doc#"$root"} lead to installed files: $(tail -n 1 "$work/links.log")"

# The hardening cmake/Hardening.cmake asks for, read from the packaged (and
# stripped) binaries: position independent (an executable of ELF type DYN),
# a read-only relocation table (GNU_RELRO) bound at start (BIND_NOW), the
# stack protector and libc's checked calls (_FORTIFY_SOURCE) in use.
# A binary shows the checked calls only where the compiler knows the size of
# a buffer passed to libc; the simulator has no such call, so for it the
# check is that every object of the build was compiled with
# -D_FORTIFY_SOURCE=2.
unhardened=$(awk '/"command":/ && !(/ -fstack-protector-strong / && / -D_FORTIFY_SOURCE=2 /) { n++ } END { print n + 0 }' \
    "$build/compile_commands.json")
[ "$unhardened" -eq 0 ] ||
    fail "$unhardened compile commands in $build/compile_commands.json lack -fstack-protector-strong or -D_FORTIFY_SOURCE=2: package an optimised build with HALVORIC_HARDEN on"
check_hardening() { # <binary> <program|library>
    local file=$1 kind=$2 name=${1#"$root"} header segments dynamic symbols checked found
    # Read whole, then searched: grep -q on a pipe would end readelf early,
    # which pipefail counts as a failure.
    header=$(readelf -hW "$file")
    segments=$(readelf -lW "$file")
    dynamic=$(readelf -dW "$file")
    symbols=$(readelf --dyn-syms -W "$file")
    if [ "$kind" = program ]; then
        grep -Eq '^ *Type: +DYN ' <<<"$header" || fail "$name is not position independent: $(grep Type: <<<"$header")"
    fi
    grep -q 'GNU_RELRO' <<<"$segments" || fail "$name has no GNU_RELRO segment"
    grep -Eq '\(FLAGS\) .*BIND_NOW|\(FLAGS_1\) .*\<NOW\>|\(BIND_NOW\)' <<<"$dynamic" ||
        fail "$name is not bound at start (no BIND_NOW)"
    grep -q ' __stack_chk_fail\>' <<<"$symbols" || fail "$name does not use the stack protector"
    checked=$(grep -oE ' __[a-z0-9_]+_chk\>' <<<"$symbols" | sort -u | tr -d ' ' | tr '\n' ' ' || true)
    checked=${checked//__stack_chk_fail /}
    [ "$kind" = program ] && found="PIE, " || found=
    found+="relro, BIND_NOW, stack protector"
    if [ -n "$checked" ]; then
        echo "package-test: $name: $found, checked calls ${checked% }"
    elif [ "$kind" = program ]; then
        fail "$name calls none of libc's checked functions (_FORTIFY_SOURCE)"
    else
        echo "package-test: $name: $found, no call with a known buffer size (compiled with _FORTIFY_SOURCE=2)"
    fi
}
check_hardening "$bin/halvoric-sample" program
check_hardening "$bin/halvoric-cardcheck" program
sim_lib=$(find "$root/usr/lib" -path '*/halvoric-sample/sim/libtravosk.so')
[ -n "$sim_lib" ] || fail "no simulated card library in the package"
check_hardening "$sim_lib" library
kernel_lib=$(find "$root/usr/lib" -path '*/halvoric-sample/kernel/libtravosk.so')
[ -n "$kernel_lib" ] || fail "no card library over the kernel's watchdogs in the package"
check_hardening "$kernel_lib" library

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

# The check's launcher: the quick checks pass on the simulated cards, as TAP.
"${run_env[@]}" timeout 60 "$bin/halvoric-cardcheck-sim" --only identity,status --format tap \
    >"$work/cardcheck.tap" 2>"$work/cardcheck.err" ||
    fail "halvoric-cardcheck-sim --only identity,status failed" "$work/cardcheck.err"
grep -qx 'TAP version 14' "$work/cardcheck.tap" && ! grep -q '^not ok' "$work/cardcheck.tap" ||
    fail "halvoric-cardcheck-sim reported no passing TAP" "$work/cardcheck.tap"
echo "package-test: halvoric-cardcheck-sim checks the simulated cards"

# The launchers on the machine's own watchdogs, only where there is none to
# start: the window comes up on the packaged library (which has no card to
# show) and stays, and the card check finds no card.
if compgen -G '/sys/class/watchdog/*' >/dev/null || [ -e /sys/class/misc/watchdog ] ||
    compgen -G '/dev/watchdog*' >/dev/null; then
    echo "package-test: skipped the launchers on the machine's watchdogs: this machine has a watchdog, which they could start"
else
    "${run_env[@]}" "$bin/halvoric-sample-kernel" >/dev/null 2>"$work/kernel.err" &
    program_pid=$!
    sleep 2
    kill -0 "$program_pid" 2>/dev/null || fail "halvoric-sample-kernel ended early" "$work/kernel.err"
    grep -qF "$kernel_lib" "/proc/$program_pid/maps" ||
        fail "halvoric-sample-kernel did not load $kernel_lib" "$work/kernel.err"
    kill "$program_pid"
    wait "$program_pid" 2>/dev/null || true
    program_pid=
    echo "package-test: halvoric-sample-kernel runs on the card library over the kernel's watchdogs"
    status=0
    "${run_env[@]}" timeout 30 "$bin/halvoric-cardcheck-kernel" --list >/dev/null 2>"$work/kernel-check.err" ||
        status=$?
    [ "$status" -eq 2 ] && grep -q 'no card: the card library reports 0 cards' "$work/kernel-check.err" ||
        fail "halvoric-cardcheck-kernel --list on a machine without a watchdog ended with status $status" \
            "$work/kernel-check.err"
    echo "package-test: halvoric-cardcheck-kernel finds no watchdog on this machine and says so"
fi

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
    status=0
    "${run_env[@]}" timeout 30 "$bin/halvoric-cardcheck" >/dev/null 2>"$work/check.err" || status=$?
    [ "$status" -eq 2 ] && grep -q 'Cannot load the card library libtravosk.so' "$work/check.err" ||
        fail "halvoric-cardcheck without a card library ended with status $status" "$work/check.err"
    echo "package-test: halvoric-cardcheck without a card library ends with status 2 and says why"
fi
echo "package-test: ok"

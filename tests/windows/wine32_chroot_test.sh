#!/usr/bin/env bash
# tools/wine32-chroot.sh and its emulator: a command run inside keeps the
# caller's PID (so the caller's signals reach it), sees the project and the
# current directory at their own paths, mounts nothing on the host; i386
# programs run inside where this machine executes them, natively or through
# the chroot's emulator, which leaves the host's binfmt_misc table as it is; the
# emulator reports a missing chroot as a skip (77), never as a pass.
# usage: wine32_chroot_test.sh
set -u
top=$(cd "$(dirname "$0")/../.." && pwd)
chroot_sh=$top/tools/wine32-chroot.sh
root=${HALVORIC_WINE32_ROOT:-/var/lib/halvoric-wine32}

. "$(dirname "$0")/test_steps.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Without a chroot the emulator skips and says why.
HALVORIC_WINE32_ROOT=$work/none "$top/tools/wine32-run.sh" "$work/prefix" nothing.exe 2>"$work/skip.err"
status=$?
expect "no chroot: status 77 (got $status)" [ "$status" = 77 ]
expect "no chroot: says why" grep -q '^SKIP: ' "$work/skip.err"
expect "no chroot: no prefix made" [ ! -e "$work/prefix" ]

# Where the kernel refuses i386 programs, a chroot without a working emulator
# runs none: can-run-32 fails and says so (the tests then skip).
if ! "$chroot_sh" can-run-32 | grep -q '^native:'; then
    mkdir -p "$work/fake/usr/bin"
    for emulator in none broken; do
        [ "$emulator" = broken ] && printf '#!/bin/sh\nexit 1\n' >"$work/fake/usr/bin/qemu-i386" &&
            chmod +x "$work/fake/usr/bin/qemu-i386"
        how=$(HALVORIC_WINE32_ROOT=$work/fake "$chroot_sh" can-run-32)
        status=$?
        expect "$emulator emulator: can-run-32 fails (status $status: $how)" [ "$status" = 1 ]
        expect "$emulator emulator: says this machine runs no 32-bit programs" \
            grep -q 'does not execute 32-bit programs' <<<"$how"
    done
fi

if ! "$chroot_sh" status >/dev/null || [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: the rest needs the chroot (tools/wine32-chroot.sh setup) and root"
    [ "$failures" -eq 0 ] || exit 1
    exit 77
fi

mounts_under_root() { grep -c " $root/" /proc/self/mountinfo; }
before=$(mounts_under_root)

# A shell inside that writes its PID, then ends with 42 on SIGTERM.
cd "$work" || exit 1
"$chroot_sh" run /bin/sh -c 'trap "exit 42" TERM; echo $$ >pid; pwd >pwd; while :; do sleep 0.1; done' &
caller_pid=$!
for _ in $(seq 100); do
    [ -s "$work/pwd" ] && break
    sleep 0.1
done
expect "inside: the PID is the caller's ($(cat "$work/pid" 2>/dev/null) vs $caller_pid)" \
    [ "$(cat "$work/pid" 2>/dev/null)" = "$caller_pid" ]
expect "inside: the current directory is kept" [ "$(cat "$work/pwd" 2>/dev/null)" = "$work" ]
expect "while it runs: no mount on the host" [ "$(mounts_under_root)" = "$before" ]
kill -TERM "$caller_pid"
wait "$caller_pid"
status=$?
expect "a signal to the caller's PID reaches the program (status $status)" [ "$status" = 42 ]

expect "inside: the chroot's own system" "$chroot_sh" run test -f /etc/halvoric-wine32.stamp
expect "inside: the project at its own path" "$chroot_sh" run test -f "$top/tools/wine32-chroot.sh"
expect "inside: /proc mounted" "$chroot_sh" run test -e /proc/self/exe
# An i386 program inside (wine's 32-bit loader): natively, or emulated in a
# namespace whose binfmt_misc table is its own.
if how=$("$chroot_sh" can-run-32); then
    expect "can-run-32 says which way ($how)" test "${how%%:*}" = native -o "${how%%:*}" = emulated
    version=$("$chroot_sh" run /usr/lib/wine/wine --version 2>&1)
    expect "inside: an i386 program runs (${how%%:*}: $version)" [ "${version#wine-}" != "$version" ]
else
    echo "note: this machine runs no 32-bit programs: $how"
fi
expect "after: no mount on the host" [ "$(mounts_under_root)" = "$before" ]
expect "after: no emulator entry in the host's binfmt_misc" [ ! -e /proc/sys/fs/binfmt_misc/halvoric-i386 ]
[ "$failures" -eq 0 ]

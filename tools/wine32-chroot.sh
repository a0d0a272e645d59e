#!/usr/bin/env bash
# Wine's 32-bit layer without touching the host's packages: a Debian 12
# chroot with wine, wine64 and wine32:i386, kept at one place per machine and
# shared by every build tree (installing wine32:i386 on the host itself would
# upgrade core amd64 packages such as libc6 and systemd).
#
#   tools/wine32-chroot.sh setup         make the chroot, or reuse it when valid
#   tools/wine32-chroot.sh status        say whether it is there and valid (0) or not (1)
#   tools/wine32-chroot.sh can-run-32    say whether this machine executes 32-bit programs
#   tools/wine32-chroot.sh run CMD...    run CMD inside, in the current directory
#
# `run` works in a private mount namespace: /proc, /sys, /dev, the host's
# /tmp (with the X server's socket), the project and the directories given in
# HALVORIC_WINE32_BINDS (colon-separated; the current directory and the wine
# prefix's build tree are added) are bound at their own paths, so Z:\ paths
# compiled into the tests hold inside. Nothing is mounted on the host. The
# command replaces this script (exec all the way), so the PID the caller holds
# is the program's own and a signal sent to it reaches the program.
# Needs root (mount namespaces, chroot); uses sudo otherwise (sudo then
# stands between, passing on SIGINT and SIGTERM).
# HALVORIC_WINE32_ROOT overrides where the chroot lives.
set -euo pipefail

root=${HALVORIC_WINE32_ROOT:-/var/lib/halvoric-wine32}
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
self=$top/tools/wine32-chroot.sh
suite=bookworm
mirror=${HALVORIC_DEBIAN_MIRROR:-http://deb.debian.org/debian}
packages=(wine wine64 wine32:i386 fonts-wine)
# What the stamp records; a chroot made from another recipe is made again.
recipe="debootstrap minbase amd64 $suite; i386; ${packages[*]}; 1"
stamp=$root/etc/halvoric-wine32.stamp

say() { echo "wine32-chroot: $*" >&2; }

as_root() {
    [ "$(id -u)" -eq 0 ] && return 0
    command -v sudo >/dev/null || { say "needs root (mount namespace, chroot)"; exit 2; }
    exec sudo --preserve-env "$self" "$@"
}

# A 32-bit ELF program of 95 bytes that only calls exit(42) through int 0x80:
# the kernel runs it only when it executes i386 programs (IA-32 emulation).
can_run_32() {
    local dir program status=0
    dir=$(mktemp -d)
    program=$dir/exit42
    {
        # ELF header: 32-bit, little-endian, executable, i386, entry 0x08048054.
        printf '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00'
        printf '\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00'
        printf '\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00'
        # One loadable, readable and executable segment: the whole file.
        printf '\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08'
        printf '\x5f\x00\x00\x00\x5f\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00'
        # mov eax, 1; xor ebx, ebx; mov bl, 42; int 0x80
        printf '\xb8\x01\x00\x00\x00\x31\xdb\xb3\x2a\xcd\x80'
    } >"$program"
    chmod +x "$program"
    "$program" 2>"$dir/err" || status=$?
    # Not the kernel's answer when the temporary folder forbids execution.
    grep -q "Permission denied" "$dir/err" && say "cannot execute in $dir (noexec?): set TMPDIR to another folder"
    rm -rf "$dir"
    [ "$status" -eq 42 ]
}

valid() {
    [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$recipe" ] && [ -x "$root/usr/lib/wine/wine" ]
}

# bind_list: the host directories `run` binds at their own paths, parents first.
bind_list() {
    local dirs=() dir kept
    IFS=: read -r -a dirs <<<"${HALVORIC_WINE32_BINDS:-}"
    dirs+=("$top" "$PWD")
    [ -n "${WINEPREFIX:-}" ] && dirs+=("$(dirname "$WINEPREFIX")")
    printf '%s\n' "${dirs[@]}" | LC_ALL=C sort -u | while read -r dir; do
        # The chroot's own system folders stay its own.
        case $dir in
        "" | / | /usr | /usr/* | /etc | /etc/* | /bin* | /sbin* | /lib* | /var | /proc* | /sys* | /dev* | /run* | /tmp | /tmp/*) continue ;;
        esac
        [ -d "$dir" ] || continue
        [ -n "${kept:-}" ] && case $dir/ in "$kept"/*) continue ;; esac
        echo "$dir"
        kept=$dir
    done
}

# Inside the private mount namespace: mount, then become the command.
enter() {
    local dir
    mount --rbind /proc "$root/proc"
    mount --rbind /sys "$root/sys"
    mount --rbind /dev "$root/dev"
    mount --rbind /tmp "$root/tmp"
    while read -r dir; do
        mkdir -p "$root$dir"
        mount --rbind "$dir" "$root$dir"
    done < <(bind_list)
    # chroot changes to /; the inner shell returns to the caller's directory
    # and then execs the command, keeping this process.
    exec chroot "$root" /bin/sh -c 'cd "$1" && shift && exec "$@"' sh "$PWD" "$@"
}

run() {
    [ $# -gt 0 ] || { say "run: no command"; exit 2; }
    exec unshare --mount --propagation private -- "$self" enter "$@"
}

inside_root() { # like run, for a root still being made
    HALVORIC_WINE32_ROOT=$1 HALVORIC_WINE32_BINDS="" "$self" run "${@:2}"
}

# wine_starts <root>: wine's loaders start inside (the 32-bit one where this
# machine executes 32-bit programs).
wine_starts() {
    inside_root "$1" /usr/lib/wine/wine64 --version >/dev/null 2>&1 || return 1
    can_run_32 || return 0
    inside_root "$1" /usr/lib/wine/wine --version >/dev/null 2>&1
}

setup() {
    can_run_32 || say "warning: this machine does not execute 32-bit programs; the chroot is made, but its 32-bit programs cannot run here"
    mkdir -p "$(dirname "$root")"
    exec 9>"$root.lock"
    flock 9
    if valid && wine_starts "$root"; then
        say "reusing $root"
        return 0
    fi
    command -v debootstrap >/dev/null || {
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -q
        apt-get install -y -q --no-install-recommends debootstrap
    }
    local new=$root.new started=$SECONDS
    rm -rf --one-file-system "$new"
    say "making $root (Debian $suite, wine's 32-bit layer; about 2.6 GB)"
    # debootstrap mounts /proc and /sys inside the new root: in a namespace
    # of its own, so that nothing stays mounted on the host if it fails.
    unshare --mount --propagation private -- \
        debootstrap --variant=minbase --arch=amd64 "$suite" "$new" "$mirror" >/dev/null
    # The host's Debian sources (the release, its updates, the security
    # suite) in place of debootstrap's one line; other vendors' lists would
    # need their keys.
    local list copied=0
    rm "$new/etc/apt/sources.list"
    for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
        [ -f "$list" ] && grep -qE "(^|[[:space:]])$suite(-updates|-security)?([[:space:]]|$)" "$list" &&
            cp "$list" "$new$list" && copied=1
    done
    [ "$copied" = 1 ] || printf 'deb %s %s main\ndeb %s %s-updates main\ndeb http://security.debian.org/debian-security %s-security main\n' \
        "$mirror" "$suite" "$mirror" "$suite" "$suite" >"$new/etc/apt/sources.list"
    inside_root "$new" /bin/sh -c "
        set -e
        export DEBIAN_FRONTEND=noninteractive
        dpkg --add-architecture i386
        apt-get update -q
        apt-get install -y -q --no-install-recommends ${packages[*]}
        apt-get clean" >/dev/null
    echo "$recipe" >"$new/etc/halvoric-wine32.stamp"
    wine_starts "$new" || { say "wine does not start in the new chroot $new"; exit 1; }
    if [ -e "$root" ]; then
        rm -rf --one-file-system "$root"
    fi
    mv "$new" "$root"
    say "made $root in $((SECONDS - started)) s"
}

verb=${1:-}
shift || true
case $verb in
setup) as_root setup "$@"; setup ;;
status)
    if valid; then echo "wine32-chroot: $root is ready"; else echo "wine32-chroot: $root is missing or out of date (tools/wine32-chroot.sh setup)"; exit 1; fi ;;
can-run-32)
    if can_run_32; then echo "this machine executes 32-bit programs"; else echo "this machine does not execute 32-bit programs"; exit 1; fi ;;
run) as_root run "$@"; run "$@" ;;
enter) enter "$@" ;;
*) sed -n '2,/^set -euo/{/^#/s/^# \{0,1\}//p}' "$0" >&2; exit 2 ;;
esac

#!/usr/bin/env bash
# Wine's 32-bit layer without touching the host's packages: a Debian 12
# chroot with wine, wine64 and wine32:i386, kept at one place per machine and
# shared by every build tree (installing wine32:i386 on the host itself would
# upgrade core amd64 packages such as libc6 and systemd).
#
#   tools/wine32-chroot.sh setup         make the chroot, or reuse it when valid
#   tools/wine32-chroot.sh status        say whether it is there and valid (0) or not (1)
#   tools/wine32-chroot.sh can-run-32    say whether and how this machine executes
#                                        32-bit programs: native or emulated (1: neither)
#   tools/wine32-chroot.sh run CMD...    run CMD inside, in the current directory
#
# A kernel without IA-32 emulation refuses i386 programs. Then setup adds
# qemu-user's i386 emulator to the chroot (Debian's bookworm-backports: wine's
# loader needs MAP_FIXED_NOREPLACE, which bookworm's qemu 7.2 ignores, and
# reserving its address space then takes minutes), and `run` works in a user
# namespace of its own whose private binfmt_misc hands i386 programs to it
# (Linux 6.7 or later). The host's binfmt_misc table is never changed.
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
# The i386 emulator, added where the kernel cannot execute 32-bit programs.
qemu=$root/usr/bin/qemu-i386
# i386 ELF executables and shared objects: class, data, version, type 2 or 3,
# machine 3.
binfmt_i386=':halvoric-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\xfc\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:'

say() { echo "wine32-chroot: $*" >&2; }

as_root() {
    [ "$(id -u)" -eq 0 ] && return 0
    command -v sudo >/dev/null || { say "needs root (mount namespace, chroot)"; exit 2; }
    exec sudo --preserve-env "$self" "$@"
}

# A 32-bit ELF program of 95 bytes that only calls exit(42) through int 0x80;
# exit42 <how...>: whether it runs so (how: nothing, or the command that
# starts it under the emulator).
exit42() {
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
    "$@" "$program" 2>"$dir/err" || status=$?
    # Not the kernel's answer when the temporary folder forbids execution.
    grep -q "Permission denied" "$dir/err" && say "cannot execute in $dir (noexec?): set TMPDIR to another folder"
    rm -rf "$dir"
    [ "$status" -eq 42 ]
}

# The kernel itself executes i386 programs (IA-32 emulation).
can_run_native() { exit42; }

# The chroot's emulator executes them, in a namespace as `run` makes it.
can_run_emulated() {
    [ -x "$qemu" ] && exit42 unshare --user --map-root-user --mount --propagation private -- "$self" emulate
}

# how_32: native, emulated, or nothing when neither works.
how_32() {
    if can_run_native; then echo native; elif can_run_emulated; then echo emulated; fi
}

# Inside a new user and mount namespace: a binfmt_misc table of this
# namespace's own, where i386 programs start under the emulator; then become
# the command. F: the kernel opens the emulator now, so it need not be
# visible inside the chroot.
emulate() {
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
    printf '%s%s:F' "$binfmt_i386" "$qemu" >/proc/sys/fs/binfmt_misc/register
    exec "$@"
}

# add_emulator <root>: qemu-user from bookworm-backports inside the chroot,
# if missing. Its other packages stay bookworm's (backports has priority 100).
add_emulator() {
    [ -x "$1/usr/bin/qemu-i386" ] && return 0
    say "adding qemu-user's i386 emulator from $suite-backports"
    echo "deb $mirror $suite-backports main" >"$1/etc/apt/sources.list.d/halvoric-backports.list"
    inside_root "$1" /bin/sh -c "
        set -e
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -q
        apt-get install -y -q --no-install-recommends -t $suite-backports qemu-user
        apt-get clean" >/dev/null
    # MAP_FIXED_NOREPLACE (wine's address space reservation) since qemu 8.1.
    local version
    version=$("$1/usr/bin/qemu-i386" --version | sed -n '1s/.* version \([0-9]*\.[0-9]*\).*/\1/p')
    printf '8.1\n%s\n' "$version" | sort -V -C || { say "qemu-i386 $version is older than 8.1"; exit 1; }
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
    # The emulator only where the kernel cannot execute i386 programs itself,
    # and only where it works (a kernel older than 6.7 gives no user
    # namespace a binfmt_misc of its own: 64-bit programs still run).
    if ! can_run_native && can_run_emulated; then
        exec unshare --user --map-root-user --mount --propagation private -- "$self" emulate "$self" enter "$@"
    fi
    exec unshare --mount --propagation private -- "$self" enter "$@"
}

inside_root() { # like run, for a root still being made
    HALVORIC_WINE32_ROOT=$1 HALVORIC_WINE32_BINDS="" "$self" run "${@:2}"
}

# wine_starts <root>: wine's loaders start inside (the 32-bit one where this
# machine executes 32-bit programs, natively or emulated).
wine_starts() {
    inside_root "$1" /usr/lib/wine/wine64 --version >/dev/null 2>&1 || return 1
    HALVORIC_WINE32_ROOT=$1 "$self" can-run-32 >/dev/null || return 0
    inside_root "$1" /usr/lib/wine/wine --version >/dev/null 2>&1
}

setup() {
    local native=1
    can_run_native || native=0
    mkdir -p "$(dirname "$root")"
    exec 9>"$root.lock"
    flock 9
    if valid && wine_starts "$root"; then
        if [ "$native" = 0 ]; then
            add_emulator "$root"
            wine_starts "$root" || { say "wine's 32-bit loader does not start under the emulator in $root"; exit 1; }
        fi
        say "reusing $root"
        report_32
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
    [ "$native" = 1 ] || add_emulator "$new"
    wine_starts "$new" || { say "wine does not start in the new chroot $new"; exit 1; }
    if [ -e "$root" ]; then
        rm -rf --one-file-system "$root"
    fi
    mv "$new" "$root"
    say "made $root in $((SECONDS - started)) s"
    report_32
}

report_32() {
    case $(how_32) in
    native) ;;
    emulated) say "this kernel does not execute 32-bit programs: they run under qemu-user's emulator, much slower" ;;
    *) say "warning: this machine executes 32-bit programs neither natively nor through the emulator (private binfmt_misc needs Linux 6.7 or later); the chroot is made, but its 32-bit programs cannot run here" ;;
    esac
}

verb=${1:-}
shift || true
case $verb in
setup) as_root setup "$@"; setup ;;
status)
    if valid; then echo "wine32-chroot: $root is ready"; else echo "wine32-chroot: $root is missing or out of date (tools/wine32-chroot.sh setup)"; exit 1; fi ;;
can-run-32)
    case $(how_32) in
    native) echo "native: this machine executes 32-bit programs" ;;
    emulated) echo "emulated: this kernel does not execute 32-bit programs; qemu-user's emulator in $root does" ;;
    *)
        if [ -x "$qemu" ]; then
            echo "this machine does not execute 32-bit programs, natively or through the emulator"
        else
            echo "this machine does not execute 32-bit programs (the emulator is added by tools/wine32-chroot.sh setup)"
        fi
        exit 1 ;;
    esac ;;
run) as_root run "$@"; run "$@" ;;
enter) enter "$@" ;;
emulate) emulate "$@" ;;
*) sed -n '2,/^set -euo/{/^#/s/^# \{0,1\}//p}' "$0" >&2; exit 2 ;;
esac

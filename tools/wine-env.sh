# Wine for the Windows builds' programs, to be sourced by bash scripts:
#   . tools/wine-env.sh
#   wine_env <prefix dir>     # private prefix, created on first use
#   wine_server_start         # keep one wineserver for a series of programs
#   wine_run program.exe args...
#   wine_server_stop          # end this prefix's server (and its programs)
#
# x86_64 programs: Debian's wine64 loader on the host, called directly (the
# `wine` script prefers a 32-bit loader; never install wine32:i386 on the
# host: it upgrades core packages).
# i686 programs (HALVORIC_WINE_ARCH=x86): wine's 32-bit loader inside the
# chroot of tools/wine32-chroot.sh, in a win64 prefix as on 64-bit Windows.
# Where that cannot run, wine_env says why and exits with status 77, which
# CTest reports as a skipped test.

HALVORIC_WINE_TOOLS=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [ "${HALVORIC_WINE_ARCH:-x64}" = x86 ]; then
    WINE_LOADER=${WINE_LOADER:-$HALVORIC_WINE_TOOLS/wine32.sh}
    wine_chroot() { "$HALVORIC_WINE_TOOLS/wine32-chroot.sh" run "$@"; }
    # The prefix is a win64 one, made by the 64-bit loader.
    wine_boot() { wine_chroot /usr/lib/wine/wine64 wineboot --init; }
    wine_server() { wine_chroot /usr/lib/wine/wineserver "$@"; }
else
    WINE_LOADER=${WINE_LOADER:-/usr/lib/wine/wine64}
    WINE_SERVER=${WINE_SERVER:-/usr/lib/wine/wineserver}
    wine_boot() { "$WINE_LOADER" wineboot --init; }
    wine_server() { "$WINE_SERVER" "$@"; }
fi

# wine_usable: whether this machine can run the programs; says why not.
wine_usable() {
    [ "${HALVORIC_WINE_ARCH:-x64}" = x86 ] || return 0
    local chroot=$HALVORIC_WINE_TOOLS/wine32-chroot.sh
    if ! "$chroot" can-run-32 >/dev/null; then
        echo "SKIP: this machine does not execute 32-bit programs (its kernel has no IA-32 emulation)" >&2
        return 1
    fi
    if ! "$chroot" status >/dev/null; then
        echo "SKIP: wine's 32-bit layer is not set up (tools/wine32-chroot.sh setup)" >&2
        return 1
    fi
}

wine_env() {
    export WINEPREFIX=$1
    export WINEDEBUG=-all
    # No .NET or Gecko installation prompts while the prefix is created.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    export WINEARCH=win64
    wine_usable || exit 77
    [ -f "$WINEPREFIX/system.reg" ] && return 0
    # Parallel tests share one prefix: the first creates it, the others wait.
    mkdir -p "$(dirname "$WINEPREFIX")"
    (
        flock 9
        if [ ! -f "$WINEPREFIX/system.reg" ]; then
            wine_boot >/dev/null 2>&1 || true
            wine_server -w
        fi
    ) 9>"$WINEPREFIX.lock"
    [ -f "$WINEPREFIX/system.reg" ] || {
        echo "wine-env: could not create the wine prefix $WINEPREFIX" >&2
        return 1
    }
}

wine_server_start() {
    # The server goes to the background; its output must not hold a pipe
    # (CTest's) open after this returns. A server already running for the
    # prefix (status 2) serves as well.
    local status=0
    wine_server -p </dev/null >/dev/null 2>&1 || status=$?
    [ "$status" -eq 0 ] || [ "$status" -eq 2 ] || return 1
    # The first program of a session starts wine's own services, which then
    # stay: started here, they hold no test's output pipe open.
    "$WINE_LOADER" cmd /c exit </dev/null >/dev/null 2>&1
}

wine_server_stop() {
    wine_server -k 2>/dev/null || true
    wine_server -w 2>/dev/null || true
}

wine_run() {
    "$WINE_LOADER" "$@"
}

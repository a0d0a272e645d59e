# Wine for the Windows builds' programs, to be sourced by bash scripts:
#   . tools/wine-env.sh
#   wine_env <prefix dir>     # private prefix, created on first use
#   wine_server_start         # keep one wineserver for a series of programs
#   wine_run program.exe args...
#   wine_server_stop          # end this prefix's server (and its programs)
#
# Debian's wine64 loader is called directly: the `wine` script prefers a
# 32-bit loader, and 32-bit programs cannot run on this machine's kernel
# (never install wine32:i386 here: it upgrades core packages and breaks the
# 64-bit programs too).

WINE_LOADER=${WINE_LOADER:-/usr/lib/wine/wine64}
WINE_SERVER=${WINE_SERVER:-/usr/lib/wine/wineserver}

wine_env() {
    export WINEPREFIX=$1
    export WINEDEBUG=-all
    # No .NET or Gecko installation prompts while the prefix is created.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    export WINEARCH=win64
    [ -f "$WINEPREFIX/system.reg" ] && return 0
    # Parallel tests share one prefix: the first creates it, the others wait.
    mkdir -p "$(dirname "$WINEPREFIX")"
    (
        flock 9
        if [ ! -f "$WINEPREFIX/system.reg" ]; then
            "$WINE_LOADER" wineboot --init >/dev/null 2>&1 || true
            "$WINE_SERVER" -w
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
    "$WINE_SERVER" -p </dev/null >/dev/null 2>&1 || status=$?
    [ "$status" -eq 0 ] || [ "$status" -eq 2 ] || return 1
    # The first program of a session starts wine's own services, which then
    # stay: started here, they hold no test's output pipe open.
    "$WINE_LOADER" cmd /c exit </dev/null >/dev/null 2>&1
}

wine_server_stop() {
    "$WINE_SERVER" -k 2>/dev/null || true
    "$WINE_SERVER" -w 2>/dev/null || true
}

wine_run() {
    "$WINE_LOADER" "$@"
}

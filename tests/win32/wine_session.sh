# Shared by the Windows window's tests under wine (sourced, not run): the
# Linux end-to-end session (private X server, trace, clicks, checks) with a
# window manager and a wine prefix of the test's own on top.
#
# wine_session_start ARTIFACT_DIR PREFIX_DIR
#   a private Xvfb with openbox, and the prefix (created on first use, with
#   the fonts Debian's wine ships in its Fonts folder, so that the dialog font
#   is Tahoma); its wineserver is ended on exit.
# start_windows_program EXE SIM_DIR [NAME=VALUE...]
#   the program under wine (the build's own: see tools/wine-env.sh) on the simulated TRAVOSK.dll in SIM_DIR.

source "$(dirname "${BASH_SOURCE[0]}")/../e2e/session.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../../tools/wine-env.sh"

readonly WINE_FONTS=/usr/share/wine/fonts

wine_session_start() {
    # A machine that cannot run this build's programs skips before any X server starts.
    wine_usable || exit 77
    session_start "$1"
    local tool
    for tool in openbox "$WINE_LOADER"; do
        command -v "$tool" >/dev/null ||
            { echo "missing $tool (tools/build-windows.sh installs it)"; exit 1; }
    done
    [ -f "$WINE_FONTS/tahoma.ttf" ] ||
        { echo "missing $WINE_FONTS/tahoma.ttf (Debian package fonts-wine)"; exit 1; }
    # The prefix's server and its programs end with the session.
    trap 'status=$?; wine_server_stop; (exit $status); session_end' EXIT
    start_xvfb
    # Without a window manager every top-level window that closes costs
    # wine about two seconds.
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    remember_pid $!
    wine_env "$2" || exit 1
    mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
    cp -u "$WINE_FONTS"/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
    # One server for the session, started with this display in the environment.
    wine_server_stop
    wine_server_start || { echo "the wine server did not start"; exit 1; }
}

# The Windows path of a directory here: wine maps the root to drive Z:.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

start_windows_program() {
    local exe=$1 sim=$2
    shift 2
    # The loader runs the program in its own process: its id is the program's.
    printf '#!/bin/sh\nexec "%s" "%s"\n' "$WINE_LOADER" "$exe" >"$work/run-program"
    chmod +x "$work/run-program"
    start_program "$work/run-program" "HALVORIC_CARD_LIBRARY_DIR=$(windows_path "$sim")" "$@"
}

# Under a window manager xdotool reports a framed window's place off by the
# frame; the X server's own answer is exact.
read_geometry() {
    local key value
    while IFS=: read -r key value; do
        case $key in
            *'Absolute upper-left X') win_x=${value// /} ;;
            *'Absolute upper-left Y') win_y=${value// /} ;;
            *Width) win_width=${value// /} ;;
            *Height) win_height=${value// /} ;;
        esac
    done < <(xwininfo -id "$window")
}

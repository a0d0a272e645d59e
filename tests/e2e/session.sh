# Shared by the end-to-end tests and the soak run (sourced, not run): a
# private X server, the program under it on the simulated cards, the
# simulator's trace with the moment each line appeared, clicks and keys at the
# window's controls, screenshots, and checks that collect failures instead of
# stopping at the first one.
#
# Every process started here is ended on exit, also when a check fails or the
# script is interrupted.

readonly WINDOW_TITLE='Halvoric Sample #1'
# The window's client area: the selector strip on top, the control panel at
# the right edge; control places are relative to the panel.
readonly STRIP_HEIGHT=40
readonly CONTROL_PANEL_WIDTH=537

session_pids=()
failures=0

now_us() { echo "${EPOCHREALTIME/./}"; }

note() { printf '%s\n' "$*"; }

fail() {
    printf 'FAIL: %s\n' "$*"
    failures=$((failures + 1))
}

pass() { printf 'ok: %s\n' "$*"; }

# check DESCRIPTION COMMAND...: runs the command; its status decides.
check() {
    local description=$1
    shift
    if "$@"; then pass "$description"; else fail "$description"; fi
}

# session_start ARTIFACT_DIR: a scratch directory, the exit trap, and the
# environment the program and the X tools share.
session_start() {
    artifacts=$1
    mkdir -p "$artifacts"
    work=$(mktemp -d "${TMPDIR:-/tmp}/halvoric-e2e.XXXXXX")
    trap session_end EXIT
    trap 'exit 130' INT TERM
    start_reaper
    mkdir -m 700 "$work/runtime"
    export XDG_RUNTIME_DIR=$work/runtime
    export QT_QPA_PLATFORM=xcb
    # Positions below are at 96 dpi: no scaling from the environment.
    export QT_SCALE_FACTOR=1 QT_ENABLE_HIGHDPI_SCALING=0
    unset QT_SCREEN_SCALE_FACTORS QT_FONT_DPI WAYLAND_DISPLAY
    # In a sanitizer build: the X keyboard library hands strndup buffers that
    # are bounded by length, not terminated, which strict string checks take
    # for an overflow.
    [ -n "${ASAN_OPTIONS:-}" ] && export ASAN_OPTIONS=$ASAN_OPTIONS:strict_string_checks=0
    local tool
    for tool in Xvfb xdotool import convert; do
        command -v "$tool" >/dev/null ||
            { echo "missing $tool (tools/setup.sh installs it)"; exit 1; }
    done
}

# Ends what was started, newest first: politely, then by force.
session_end() {
    local status=$? pid i
    trap - EXIT
    rm -f "$work/pids"
    for ((i = ${#session_pids[@]} - 1; i >= 0; i--)); do
        pid=${session_pids[i]}
        kill -0 "$pid" 2>/dev/null || continue
        kill -TERM "$pid" 2>/dev/null
        for _ in {1..50}; do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.04
        done
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    [ -n "${work:-}" ] && rm -rf "$work"
    exit "$status"
}

remember_pid() {
    session_pids+=("$1")
    echo "$1" >>"$work/pids"
}

# A script killed outright (SIGKILL from a test runner's time limit) runs no
# trap: this watcher then ends what the script had started.
start_reaper() {
    local parent=$$
    (
        trap '' INT TERM
        while kill -0 "$parent" 2>/dev/null; do sleep 0.5; done
        if [ -f "$work/pids" ]; then
            tac "$work/pids" | xargs -r kill -KILL 2>/dev/null
            rm -rf "$work"
        fi
    ) </dev/null >/dev/null 2>&1 &
}

# Starts Xvfb on a free display number (it picks one and writes it to us) and
# points DISPLAY at it.
start_xvfb() {
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
        3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    remember_pid "$xvfb_pid"
    local deadline=$(($(now_us) + 10000000))
    until [ -s "$work/display" ]; do
        if ! kill -0 "$xvfb_pid" 2>/dev/null || (($(now_us) > deadline)); then
            echo "Xvfb did not start:"
            cat "$work/xvfb.log"
            exit 1
        fi
        sleep 0.02
    done
    export DISPLAY=:$(head -n 1 "$work/display")
}

# Writes each line of the file FILE to stdout as it appears, prefixed with the
# moment it was seen in microseconds. Polls every 20 ms; a line written in
# parts is put together first.
stamp_lines() {
    local line partial= input
    exec {input}<"$1"
    while :; do
        while IFS= read -r -u "$input" line; do
            printf '%s %s\n' "$(now_us)" "$partial$line"
            partial=
        done
        partial+=$line
        sleep 0.02
    done
}

# start_program PROGRAM [NAME=VALUE...]: the program with the given
# environment, stderr (the simulator's trace) to $trace, stamped into $stamped.
start_program() {
    local program=$1
    shift
    local environment=("$@")
    # In a sanitizer build ASan's dlopen wrapper is the library's caller, so
    # the loader ignores the program's RUNPATH $ORIGIN: name the program's
    # directory the other documented way, unless the caller removed or set it.
    if readelf -d "$program" 2>/dev/null | grep -q 'NEEDED.*libasan' &&
        [[ " $* " != *" -u LD_LIBRARY_PATH "* && " $* " != *" LD_LIBRARY_PATH="* ]]; then
        environment+=("LD_LIBRARY_PATH=$(dirname "$program")")
    fi
    trace=$work/trace
    stamped=$work/trace.stamped
    : >"$trace"
    : >"$stamped"
    env "${environment[@]}" "$program" >"$work/stdout" 2>"$trace" &
    program_pid=$!
    remember_pid "$program_pid"
    [ -n "${stamper_pid:-}" ] && kill "$stamper_pid" 2>/dev/null
    stamp_lines "$trace" >"$stamped" &
    stamper_pid=$!
    remember_pid "$stamper_pid"
}

program_running() { kill -0 "$program_pid" 2>/dev/null; }

# wait_exit SECONDS: the program's exit status in $program_status; false if it
# is still running after that long.
wait_exit() {
    local deadline=$(($(now_us) + $1 * 1000000))
    while program_running; do
        (($(now_us) > deadline)) && return 1
        sleep 0.05
    done
    wait "$program_pid"
    program_status=$?
    await_stamps
    return 0
}

# Waits (up to a second) until every line of the trace has been stamped.
await_stamps() {
    local deadline=$(($(now_us) + 1000000))
    while (($(wc -l <"$stamped") < $(wc -l <"$trace"))) && (($(now_us) < deadline)); do
        sleep 0.02
    done
}

# find_window SECONDS: the id of the mapped main window in $window, with its
# place and size in win_x, win_y, win_width, win_height.
find_window() {
    local deadline=$(($(now_us) + $1 * 1000000))
    window=
    until window=$(xdotool search --onlyvisible --name "^${WINDOW_TITLE}\$" 2>/dev/null | head -n 1) &&
        [ -n "$window" ]; do
        (($(now_us) > deadline)) && return 1
        program_running || return 1
        sleep 0.05
    done
    read_geometry
}

read_geometry() {
    local key value
    while IFS='=' read -r key value; do
        case $key in
            X) win_x=$value ;;
            Y) win_y=$value ;;
            WIDTH) win_width=$value ;;
            HEIGHT) win_height=$value ;;
        esac
    done < <(xdotool getwindowgeometry --shell "$window")
}

# Windows of the program other than the main window: error boxes.
other_windows() {
    xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | grep -vx "$window"
}

# click_window LEFT TOP: a left click at a point of the window's client area.
# (A synchronous move to where the pointer already is would wait for motion
# that never comes.)
click_window() {
    local x=$((win_x + $1)) y=$((win_y + $2)) key value pointer_x= pointer_y=
    while IFS='=' read -r key value; do
        case $key in
            X) pointer_x=$value ;;
            Y) pointer_y=$value ;;
        esac
    done < <(xdotool getmouselocation --shell)
    if [ "$pointer_x,$pointer_y" = "$x,$y" ]; then
        xdotool click 1
    else
        xdotool mousemove --sync "$x" "$y" click 1
    fi
}

# click_panel LEFT TOP: a left click at a point given relative to the control
# panel, which keeps its width at the window's right edge.
click_panel() {
    read_geometry
    click_window $((win_width - CONTROL_PANEL_WIDTH + $1)) $((STRIP_HEIGHT + $2))
}

# Keys go to the window under the pointer (there is no window manager).
type_keys() { xdotool key --delay 30 "$@"; }

trace_length() { wc -l <"$stamped"; }

# await_trace FROM PATTERN [MILLISECONDS]: the first stamped trace line after
# line FROM that matches the extended regular expression, printed with its
# line number ("N:line"); false if none came in time (default 3 s).
await_trace() {
    local from=$1 pattern=$2 limit=${3:-3000} found
    local deadline=$(($(now_us) + limit * 1000))
    while :; do
        if found=$(tail -n +$((from + 1)) "$stamped" | grep -n -m 1 -E -- "$pattern"); then
            printf '%s:%s\n' $((${found%%:*} + from)) "${found#*:}"
            return 0
        fi
        (($(now_us) > deadline)) && return 1
        sleep 0.02
    done
}

# Milliseconds between two stamped lines.
stamp_of() { echo "${1%% *}"; }
interval_ms() { echo $((($(stamp_of "$2") - $(stamp_of "$1")) / 1000)); }

# screenshot NAME: the main window into $artifacts/NAME.png.
screenshot() {
    import -window "$window" "$artifacts/$1.png"
}

# ink IMAGE LEFT TOP WIDTH HEIGHT: the share of dark pixels in a rectangle of
# the image, in parts per ten thousand (0: nothing drawn there but background).
ink() {
    convert "$1" -crop "${4}x${5}+${2}+${3}" +repage -colorspace Gray -threshold 50% \
        -format '%[fx:round((1-mean)*10000)]' info:
}

#!/usr/bin/env bash
# The Windows window's start-up under wine against two floors: a window
# with the same controls created plainly from the control table (--table),
# and a bare Win32 window of the same client size (--bare). From process
# creation to the end of the first paint, and the peak working set, medians
# of fifteen runs each, the three taking turns, on a private Xvfb with
# openbox and the simulated cards. The time is also given from entering
# main, without wine's process start, which all three share. The build's
# architecture picks the wine (i686: wine's 32-bit layer).
# Usage: bench/win32/startup.sh [Windows build dir]   (default build-windows/x64)
set -uo pipefail
source "$(dirname "$0")/bench_program.sh"
bench_program "${1:-}" win32_startup_probe travosk
source "$top/tests/win32/wine_session.sh"
wine_session_start "$build/bench-artifacts" "$build/wineprefix-window"
export HALVORIC_CARD_LIBRARY_DIR
HALVORIC_CARD_LIBRARY_DIR=$(windows_path "$build/bin/sim")
export TRAVOSK_SIM=cards=3 TRAVOSK_SIM_TRACE=

runs=15
# The probe's argument for each program: none for the window itself.
declare -A arguments=([window]= [table]=--table [bare]=--bare)
declare -A samples=()
# One warm-up run each: the first start of a prefix loads its fonts and DLLs.
for variant in window table bare; do
    "$WINE_LOADER" "$program" ${arguments[$variant]} >/dev/null
done
# Each round starts with the next program in turn, so that no program
# always follows the same one: under wine the first of a fixed order took
# up to 90 ms longer before main.
order=(window table bare)
for run in $(seq "$runs"); do
    for turn in 0 1 2; do
        variant=${order[(run + turn) % 3]}
        samples[$variant]+="$("$WINE_LOADER" "$program" ${arguments[$variant]})"$'\n'
    done
done
# median PROGRAM COLUMN: columns 1 and 2 are milliseconds (from process
# creation, from main), column 3 KiB.
median() {
    cut -d' ' -f"$2" <<<"${samples[$1]%$'\n'}" | sort -n |
        awk '{ v[NR] = $1 } END { printf "%.1f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
window_ms=$(median window 1) window_main_ms=$(median window 2) window_kib=$(median window 3)
for floor in table bare; do
    case $floor in
        table) name="same controls from the table" target="<= 1.20" ;;
        bare) name="bare window" target="-" ;;
    esac
    floor_ms=$(median $floor 1) floor_main_ms=$(median $floor 2) floor_kib=$(median $floor 3)
    echo "RESULT win32 start-up to first paint, $arch under wine, vs $name (ms)|$window_ms|$floor_ms|$(ratio "$window_ms" "$floor_ms")|$target"
    echo "RESULT win32 main to first paint, $arch under wine, vs $name (ms)|$window_main_ms|$floor_main_ms|$(ratio "$window_main_ms" "$floor_main_ms")|-"
    echo "RESULT win32 start-up peak working set, $arch under wine, vs $name (MiB)|$(mib "$window_kib")|$(mib "$floor_kib")|$(ratio "$window_kib" "$floor_kib")|$target"
done

#!/usr/bin/env bash
# The Windows window's start-up under wine against a bare Win32 window of
# the same client size: from process creation to the end of the first paint,
# and the peak working set, medians of ten runs each, the two taking turns,
# on a private Xvfb with openbox and the simulated cards. The build's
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

# One warm-up run each: the first start of a prefix loads its fonts and DLLs.
"$WINE_LOADER" "$program" >/dev/null
"$WINE_LOADER" "$program" --bare >/dev/null
window=() bare=()
for _ in {1..10}; do
    window+=("$("$WINE_LOADER" "$program")")
    bare+=("$("$WINE_LOADER" "$program" --bare)")
done
median() { sort -n | sed -n '5,6p' | awk '{ sum += $1 } END { printf "%.1f", sum / 2 }'; }
column() { printf '%s\n' "${@:2}" | cut -d' ' -f"$1"; }
window_ms=$(column 1 "${window[@]}" | median)
bare_ms=$(column 1 "${bare[@]}" | median)
window_kib=$(column 2 "${window[@]}" | median)
bare_kib=$(column 2 "${bare[@]}" | median)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
echo "RESULT win32 start-up to first paint, $arch under wine (ms)|$window_ms|$bare_ms|$(ratio "$window_ms" "$bare_ms")|-"
echo "RESULT win32 start-up peak working set, $arch under wine (MiB)|$(mib "$window_kib")|$(mib "$bare_kib")|$(ratio "$window_kib" "$bare_kib")|-"

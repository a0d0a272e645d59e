#!/usr/bin/env bash
# The card check's watchdog figures under wine on one simulated card: the
# delay from the last pet to the time-out it saw, against the 2000 ms the
# check sets, and the uncertainty of that delay; the worst of three runs.
# The build's architecture picks the wine (i686: wine's 32-bit layer).
# Usage: bench/win32/cardcheck.sh [Windows build dir]   (default build-windows/x64)
set -uo pipefail
source "$(dirname "$0")/bench_program.sh"
bench_program "${1:-}" halvoric-cardcheck travosk
source "$top/tools/wine-env.sh"
wine_env "$build/wineprefix-bench" || exit 1
export HALVORIC_CARD_LIBRARY_DIR="Z:${build//\//\\}\\bin\\sim" TRAVOSK_SIM=cards=1
unset TRAVOSK_SIM_TRACE

work=$(mktemp -d)
trap 'wine_server_stop; rm -rf "$work"' EXIT
wine_server_start
for run in 1 2 3; do
    "$WINE_LOADER" "$program" --format json --only watchdog >"$work/$run.json" ||
        { echo "run $run failed:"; cat "$work/$run.json"; exit 1; }
done
python3 - "$arch" "$work"/{1,2,3}.json <<'EOF'
import json, sys
arch, files = sys.argv[1], sys.argv[2:]
def figure(path, name):
    check = json.load(open(path, encoding="utf-8"))["cards"][0]["checks"][0]
    return next(f["value"] for f in check["figures"] if f["name"] == name)
delays = [figure(path, "delay") for path in files]
uncertainties = [figure(path, "uncertainty") for path in files]
expected = figure(files[0], "expected")
worst = max(delays, key=lambda delay: abs(delay - expected))
print(f"delays {delays} ms, uncertainties {uncertainties} ms")
print(f"RESULT card check watchdog delay, {arch} under wine (ms)|{worst:.1f}|{expected:.0f}|{worst / expected:.4f}|-")
print(f"RESULT card check watchdog uncertainty, {arch} under wine (ms)|{max(uncertainties):.1f}|-|-|-")
EOF

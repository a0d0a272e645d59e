#!/usr/bin/env bash
# Runs the cases against the kernel's watchdog drivers in a QEMU guest
# (ctest -L guest) on a build tree (default: build), two guests at a time,
# and prints the figures they measured. The guest's kernel is cached under
# $HALVORIC_GUEST_CACHE (default: $XDG_CACHE_HOME/halvoric-guest).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
"$top/tools/setup.sh"
[ -f "$build/CTestTestfile.cmake" ] || "$top/tools/build.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
rm -rf "$build/guest/cases"
status=0
ctest --test-dir "$build" --output-on-failure --timeout 300 -j2 -L guest || status=$?
if compgen -G "$build/guest/cases/*/figures" >/dev/null; then
    echo "Figures measured in the guest:"
    cat "$build"/guest/cases/*/figures
fi
exit "$status"

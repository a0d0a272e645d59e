#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds, and starts the program on the
# simulated cards (build/bin/libtravosk.so, found beside the program).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh"
"$top/tools/build.sh" "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
exec "$top/build/bin/halvoric-sample"

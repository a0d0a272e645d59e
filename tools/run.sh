#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds, and starts the program: on the
# simulated cards (build/bin/libtravosk.so, found beside the program), or with
# --kernel on the machine's own watchdogs (build/bin/kernel/libtravosk.so,
# put first in LD_LIBRARY_PATH). Further arguments go to the program.
# WARNING: with --kernel the timing test starts a real watchdog, which
# restarts the machine.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
kernel=
if [ "${1-}" = --kernel ]; then
    kernel=1
    shift
fi
"$top/tools/setup.sh"
"$top/tools/build.sh" "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ -n "$kernel" ]; then
    export LD_LIBRARY_PATH=$top/build/bin/kernel${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
fi
exec "$top/build/bin/halvoric-sample" "$@"

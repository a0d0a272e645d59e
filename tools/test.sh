#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds, and runs the whole test suite but
# the cases in a QEMU guest (tools/guest-test.sh runs those).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh"
"$top/tools/build.sh" "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cd "$top/build"
ctest --output-on-failure --timeout 300 -j"$(nproc)" -LE guest

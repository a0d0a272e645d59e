#!/usr/bin/env bash
# Configures and builds into the given directory (default: build).
# Extra arguments go to CMake's configure step.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
shift || true
cmake -S "$top" -B "$build" "$@"
cmake --build "$build" -j"$(nproc)"

#!/usr/bin/env bash
# Runs a Windows program under wine64 in the given private prefix (created on
# first use): tools/wine-run.sh <prefix dir> program.exe [arguments...]
# CTest's emulator for the x86_64 Windows build's tests.
set -euo pipefail
. "$(dirname "$0")/wine-env.sh"
wine_env "$1"
shift
exec "$WINE_LOADER" "$@"

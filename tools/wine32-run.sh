#!/usr/bin/env bash
# Runs a 32-bit Windows program under wine's 32-bit layer (see
# tools/wine32-chroot.sh) in the given private win64 prefix, created on first
# use: tools/wine32-run.sh <prefix dir> program.exe [arguments...]
# CTest's emulator for the i686 Windows build's tests; exits with status 77
# (a skipped test) where the machine cannot run 32-bit programs or the chroot
# is missing.
set -euo pipefail
export HALVORIC_WINE_ARCH=x86
. "$(dirname "$0")/wine-env.sh"
wine_env "$1"
shift
exec "$WINE_LOADER" "$@"

#!/usr/bin/env bash
# Runs the Windows window's GoogleTest program under wine on a private X
# server with a window manager.
# Usage: form_test.sh TEST.exe ARTIFACT_DIR WINE_PREFIX
set -uo pipefail
source "$(dirname "$0")/wine_session.sh"
wine_session_start "$2" "$3"
"$WINE_LOADER" "$1" --gtest_brief=1

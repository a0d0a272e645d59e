#!/usr/bin/env bash
# Refreshes the pictures of the main window in docs/: the Qt window under a
# private Xvfb (docs/window-linux.png) and the Windows window under wine64
# (docs/window-windows.png). Each is taken by that window's end-to-end test
# on three simulated cards, after the timing test and the IRQ wait, while
# both inputs are polled; a failing test leaves the old picture in place.
# Builds what those tests run: the program, the simulator and the X helper in
# build/, and the Windows builds through tools/build-windows.sh.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

"$top/tools/setup.sh"
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}"
cmake --build "$top/build" -j"$(nproc)" --target halvoric-sample travosk x11_close
"$top/tools/build-windows.sh"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# take_picture BUILD_DIR TEST NAME
take_picture() {
    HALVORIC_SCREENSHOT=$scratch/$3 ctest --test-dir "$1" -R "^$2\$" --no-tests=error --output-on-failure
    # Without the time stamps ImageMagick writes, an unchanged window gives
    # an unchanged file.
    convert "$scratch/$3" -strip -define png:exclude-chunks=date,time "$top/docs/$3"
    echo "docs/$3"
}

take_picture "$top/build" e2e_window window-linux.png
take_picture "${HALVORIC_WINDOWS_BUILD:-$top/build-windows}/x64" win32_window window-windows.png

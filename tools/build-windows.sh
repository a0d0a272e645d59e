#!/usr/bin/env bash
# Builds the Windows programs with mingw-w64, both architectures:
#   build-windows/x86  i686, the build that reaches the card maker's 32-bit TRAVOSK.dll;
#                      its tests run under wine's 32-bit layer (tools/wine32-chroot.sh)
#   build-windows/x64  x86_64, the build whose programs and tests run here under wine64
# and leaves a zip and an MSI of each under build-windows/. Installs the Debian packages
# it needs when any is missing (through sudo when not run as root).
# tools/build-windows.sh [extra CMake configure arguments...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=${HALVORIC_WINDOWS_BUILD:-$top/build-windows}

packages=(
    cmake make binutils file zip
    g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
    googletest nlohmann-json3-dev wine64
    # The window's tests under wine: a private X server with a window
    # manager, wine's own fonts (Tahoma) and a wider face, clicks,
    # screenshots, the X helper.
    fonts-wine fonts-dejavu-core xvfb openbox xdotool x11-utils imagemagick gcc libx11-dev
    # The MSI: wixl and msitools build and read it, rsvg-convert and
    # ImageMagick draw its icon.
    wixl msitools librsvg2-bin
)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -q
    # wine64 only: wine32:i386 must never come in on the host (see
    # tools/wine-env.sh); the 32-bit layer lives in tools/wine32-chroot.sh's chroot.
    "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
for arch in x86:i686 x64:x86_64; do
    name=${arch%%:*}
    triplet=${arch#*:}-w64-mingw32
    cmake -S "$top" -B "$out/$name" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchains/$triplet.cmake" \
        "${launcher[@]}" "$@"
    cmake --build "$out/$name" -j"$(nproc)"
    (cd "$out/$name" && cpack -G ZIP -B "$out" >/dev/null)
    # The build made the MSI (packaging/windows/CMakeLists.txt).
    cp "$out/$name"/halvoric-sample-*-windows-"$name".msi "$out/"
done
rm -rf "$out/_CPack_Packages"
ls "$out"/*.zip "$out"/*.msi

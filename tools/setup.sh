#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need,
# if any is missing. Uses sudo when not run as root. The QEMU guest's kernel
# is not installed: tools/guest/ downloads and unpacks it by itself.
set -euo pipefail

packages=(
    g++ cmake make pkg-config linux-libc-dev
    qt6-base-dev libgl-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    clang libclang-rt-14-dev
    xvfb xauth xdotool imagemagick x11-utils
    dpkg-dev file locales binutils python3
    nlohmann-json3-dev
    desktop-file-utils lintian
    qemu-system-x86 busybox-static xz-utils e2fsprogs
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"

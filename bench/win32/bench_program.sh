# shellcheck shell=bash
# Sourced by the Windows benchmarks, before tools/wine-env.sh:
#   bench_program <build dir, or "" for build-windows/x64> <program target> [more targets...]
# builds the targets and sets build, program (the program's .exe) and arch
# (x64 or x86); a 32-bit program runs under wine's 32-bit layer.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

bench_program() {
    build=$(cd "${1:-$top/build-windows/x64}" && pwd) || exit 1
    cmake --build "$build" --target "${@:2}" >/dev/null || exit 1
    program=$build/bin/$2.exe
    file -b "$program" | grep -q '^PE32+' || export HALVORIC_WINE_ARCH=x86
    arch=${HALVORIC_WINE_ARCH:-x64}
}

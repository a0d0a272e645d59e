#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (each fuzz/<target>.cpp named
# *_fuzz.cpp) with clang in build-fuzz/ and runs each for the given number of
# seconds (default 60) over a copy of its corpus in fuzz/corpus/<target>/.
# Exits non-zero when a target crashes; the input that did it is kept in
# build-fuzz/crashes/<target>/.
# FUZZ_BUILD_DIR chooses another build directory.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=${FUZZ_BUILD_DIR:-$top/build-fuzz}
targets=()
for source in "$top"/fuzz/*_fuzz.cpp; do
    targets+=("$(basename "$source" .cpp)")
done

"$top/tools/setup.sh"
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DHALVORIC_FUZZ=ON -DHALVORIC_SANITIZE=ON \
    -DHALVORIC_BUILD_TESTS=OFF -DHALVORIC_BUILD_BENCH=OFF
cmake --build "$build" --target "${targets[@]}" -j"$(nproc)"

# The run adds what it finds to its corpus: a copy keeps the repository clean.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The window's target loads the font and display libraries, whose lasting
# allocations are not the program's leaks.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$top/tests/lsan.supp:print_suppressions=0}

# Flags of one target. The window's target: Qt keeps caches that grow with
# the inputs, so libFuzzer would scan for leaks after nearly every input, at a
# tenth of the speed; leaks of the window are the sanitizer suite's to find.
target_flags() {
    case $1 in
    card_library_fuzz) echo -detect_leaks=0 ;;
    esac
}

failed=()
for target in "${targets[@]}"; do
    echo "== $target, ${seconds} s"
    mkdir -p "$work/$target"
    if [ -d "$top/fuzz/corpus/$target" ]; then
        cp -r "$top/fuzz/corpus/$target/." "$work/$target/"
    fi
    crashes=$build/crashes/$target
    mkdir -p "$crashes"
    # shellcheck disable=SC2046
    if ! "$build/bin/$target" $(target_flags "$target") -max_total_time="$seconds" -timeout=25 -print_final_stats=1 \
        -artifact_prefix="$crashes/" "$work/$target"; then
        failed+=("$target")
        echo "== $target failed; the input is in $crashes/" >&2
    fi
done

if [ ${#failed[@]} -ne 0 ]; then
    echo "Fuzzing found faults in: ${failed[*]}" >&2
    exit 1
fi

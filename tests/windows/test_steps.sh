# What the Windows tests' shell scripts share, to be sourced:
#   expect <what> <condition command...>   prints ok/FAIL, counts failures
#   windows_path <path>                    the path as wine shows it (Z:\...)
# A script ends with [ "$failures" -eq 0 ].
failures=0
expect() {
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}
windows_path() { echo "Z:${1//\//\\}"; }

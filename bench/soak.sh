#!/usr/bin/env bash
# Soak run: the program on the simulated cards under a private X server for a
# fixed time, with both input boxes checked (the window polls ten times a
# second) and a new timing test clicked every 6 s (each one runs to its
# time-out, about 5.1 s). Resident memory (VmRSS) is sampled every 5 s.
#
# Prints the memory growth per hour beyond what the logs' text accounts for:
# every timing test adds its messages to the card's log and to the log view,
# each a UTF-16 copy (2 bytes a character). Fails if the program died, if an
# error box opened, or if the window does not close cleanly at the end.
#
# Usage: bench/soak.sh [MINUTES]          (default 10)
# HALVORIC_BUILD names the build tree (default: build/ beside this folder).
# SOAK_TEST_PERIOD sets the seconds between timing tests (default 6; 0 for
# none, to see what polling alone does to memory).
set -uo pipefail
minutes=${1:-10}
top=$(cd "$(dirname "$0")/.." && pwd)
build=${HALVORIC_BUILD:-$top/build}
program=$build/bin/halvoric-sample
x11_close=$build/tests/e2e/x11_close
for file in "$program" "$x11_close"; do
    [ -x "$file" ] || { echo "missing $file: build the tree first (tools/build.sh)"; exit 1; }
done
source "$top/tests/e2e/session.sh"
session_start "$build/soak"

readonly test_period_s=${SOAK_TEST_PERIOD:-6}
readonly sample_period_s=5
# Samples of the first half minute (start-up, fonts, first tests) are left
# out of the growth figure.
readonly warm_up_s=30
# Messages of one undisturbed timing test, each followed by CR LF CR LF.
readonly test_messages=(
    "Watchdog timing started..."
    "Petting watchdog, pet 1 of 3..."
    "Petting watchdog, pet 2 of 3..."
    "Petting watchdog, pet 3 of 3..."
    "Waiting for timeout..."
    "Watchdog timed out."
)
# The card's log and the log view each hold the text once.
readonly log_copies=2

start_xvfb
start_program "$program" TRAVOSK_SIM_TRACE=1
find_window 15 || { echo "the main window did not map"; cat "$trace"; exit 1; }

rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$program_pid/status" 2>/dev/null; }

samples=$artifacts/rss.tsv
printf 'seconds\tvmrss_kb\n' >"$samples"
click_panel 184 8   # "Read Digital In"
click_panel 344 8   # "Read Analog Inputs"

start=$(now_us)
end=$((start + minutes * 60 * 1000000))
next_test=$start
next_sample=$start
clicks=0
error_box=false
echo "soak: $minutes min, pid $program_pid, samples in $samples"
while (($(now_us) < end)); do
    program_running || break
    if [ -n "$(other_windows)" ]; then
        error_box=true
        break
    fi
    now=$(now_us)
    if ((test_period_s > 0 && now >= next_test)); then
        click_panel 84 140   # "Test Watchdog Timing"
        clicks=$((clicks + 1))
        next_test=$((next_test + test_period_s * 1000000))
    fi
    if ((now >= next_sample)); then
        printf '%d\t%s\n' $(((now - start) / 1000000)) "$(rss_kb)" >>"$samples"
        next_sample=$((next_sample + sample_period_s * 1000000))
    fi
    sleep 0.2
done
elapsed_s=$((($(now_us) - start) / 1000000))

status=0
if ! program_running; then
    wait_exit 1
    echo "FAIL: the program died after ${elapsed_s} s (status $program_status); its last stderr lines:"
    tail -n 20 "$trace"
    exit 1
fi
if $error_box; then
    echo "FAIL: an error box opened after ${elapsed_s} s (picture: $artifacts/error-box.png)"
    import -window "$(other_windows | head -n 1)" "$artifacts/error-box.png"
    status=1
fi

tests_started=$(grep -c 'card 0: watchdog started$' "$trace")
tests_timed_out=$(grep -c 'card 0: watchdog timed out at' "$trace")
chars_per_test=0
for message in "${test_messages[@]}"; do
    chars_per_test=$((chars_per_test + ${#message} + 4))
done
log_bytes_per_test=$((chars_per_test * 2 * log_copies))

# Least-squares slope of VmRSS over time after the warm-up, in kB per hour.
read -r rss_first rss_last rss_peak slope_kb_h sample_count < <(
    awk -v warm="$warm_up_s" 'NR > 1 {
            if (!n0++) first = $2
            last = $2; if ($2 > peak) peak = $2
            if ($1 >= warm) { n++; sx += $1; sy += $2; sxx += $1 * $1; sxy += $1 * $2 }
        }
        END {
            slope = (n > 1 && n * sxx != sx * sx) ? (n * sxy - sx * sy) / (n * sxx - sx * sx) * 3600 : 0
            printf "%d %d %d %.0f %d\n", first, last, peak, slope, n
        }' "$samples")
log_kb_h=$((tests_started * log_bytes_per_test * 3600 / elapsed_s / 1024))

echo "soak: ran ${elapsed_s} s; ${clicks} timing tests clicked, ${tests_started} started, ${tests_timed_out} timed out"
echo "soak: VmRSS first ${rss_first} kB, last ${rss_last} kB, peak ${rss_peak} kB"
echo "soak: growth ${slope_kb_h} kB/h over ${sample_count} samples after the first ${warm_up_s} s"
echo "soak: logs' text ${log_bytes_per_test} bytes a test (${chars_per_test} characters x 2 bytes x ${log_copies} copies): ${log_kb_h} kB/h"
echo "soak: growth beyond the logs' text: $((slope_kb_h - log_kb_h)) kB/h"
if ((tests_started > 0)); then
    echo "soak: that is $(((slope_kb_h - log_kb_h) * 1024 * elapsed_s / 3600 / tests_started)) bytes a timing test beyond its text"
fi
if ((tests_started < clicks)); then
    echo "FAIL: only ${tests_started} of ${clicks} clicks started a timing test"
    status=1
fi

# The window still closes cleanly after the run.
if ! "$x11_close" "$window" || ! wait_exit 10; then
    echo "FAIL: the program did not end within 10 s of closing its window"
    status=1
elif ((program_status != 0)); then
    echo "FAIL: the program ended with status $program_status after closing its window"
    status=1
fi
exit "$status"

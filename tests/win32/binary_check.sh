#!/usr/bin/env bash
# Static checks of halvoric-sample.exe, for the builds whose programs cannot
# run here (i686) as for the others: the file format, a program for the
# Windows GUI subsystem, imports from Windows' own DLLs only, and the
# manifest with visual styles and per-monitor DPI awareness.
# Usage: binary_check.sh PROGRAM.exe OBJDUMP EXPECTED_FORMAT (pei-i386 or pei-x86-64)
set -uo pipefail
exe=$1
objdump=$2
format=$3
failures=0
fail() { printf 'FAIL: %s\n' "$*"; failures=$((failures + 1)); }
pass() { printf 'ok: %s\n' "$*"; }

headers=$("$objdump" -p "$exe") || { echo "cannot read $exe"; exit 1; }
if grep -q "file format $format\$" <<<"$headers"; then pass "file format $format"; else fail "not $format"; fi
if grep -qE '^Subsystem[[:space:]]+00000002' <<<"$headers"; then
    pass "Windows GUI subsystem"
else
    fail "not a Windows GUI program"
fi
imports=$(sed -nE 's/^[[:space:]]*DLL Name: (.*)$/\1/p' <<<"$headers" | tr 'a-z' 'A-Z' | sort -u)
system='^(KERNEL32|USER32|GDI32|COMCTL32|MSVCRT|ADVAPI32|SHELL32|API-MS-WIN-CRT-[A-Z0-9-]+)\.DLL$'
others=$(grep -vE "$system" <<<"$imports")
if [ -z "$others" ]; then
    pass "imports Windows' own DLLs only: $(tr '\n' ' ' <<<"$imports")"
else
    fail "imports other DLLs: $(tr '\n' ' ' <<<"$others")"
fi
grep -q 'TRAVOSK' <<<"$imports" && fail "imports TRAVOSK.dll instead of loading it"
for needle in 'Microsoft.Windows.Common-Controls' 'PerMonitorV2' 'asInvoker'; do
    if grep -qa -- "$needle" "$exe"; then pass "manifest names $needle"; else fail "manifest lacks $needle"; fi
done
((failures == 0))

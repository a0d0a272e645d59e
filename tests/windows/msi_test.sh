#!/usr/bin/env bash
# The Windows installer under wine's msiexec, in a fresh win64 (WoW64) prefix
# as on 64-bit Windows, the x86 package included.
#   package   installs silently into Program Files (x86: "Program Files
#             (x86)"), with its Start-menu shortcuts and Apps & Features
#             entry; the same version again is refused, a newer one replaces
#             it and keeps the card maker's TRAVOSK.dll copied beside the
#             programs, an older one is refused; uninstalling removes every
#             file, shortcut and registry value it made. Installs only: runs
#             on wine64 for both architectures.
#   programs  the installed card check passes on the installed simulator, run
#             as its shortcut runs it; the installed programs find TRAVOSK.dll
#             in their folder and in the system folder (SysWOW64 for x86).
#             The x86 programs need wine's 32-bit layer (skipped without it).
# usage: msi_test.sh package <x86|x64> <prefix> <package.msi> <same version rebuilt.msi> <newer.msi>
#        msi_test.sh programs <x86|x64> <prefix> <package.msi>
set -u
case_name=$1
arch=$2
prefix=$3
msi=$4
tests=$(cd "$(dirname "$0")" && pwd)

# The programs of the x86 package run under wine's 32-bit loader (wine-env.sh
# skips the test where there is none); the installer, reg and the prefix's
# creation always run 64-bit, as the installer service does on Windows.
if [ "$case_name" = programs ] && [ "$arch" = x86 ]; then
    export HALVORIC_WINE_ARCH=x86
else
    export HALVORIC_WINE_ARCH=x64
fi
. "$tests/../../tools/wine-env.sh"
rm -rf "$prefix"
wine_env "$prefix" || exit 1
if [ "${HALVORIC_WINE_ARCH:-}" = x86 ]; then
    wine64() { wine_chroot /usr/lib/wine/wine64 "$@"; }
else
    wine64() { "$WINE_LOADER" "$@"; }
fi
# No desktop entries on the host for the shortcuts the package makes.
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winemenubuilder.exe=d"
unset TRAVOSK_SIM TRAVOSK_SIM_TRACE NO_COLOR HALVORIC_CARD_LIBRARY_DIR

work=$(mktemp -d)
cleanup() {
    wine_server_stop
    rm -rf "$work" "$prefix"
}
trap cleanup EXIT
. "$tests/test_steps.sh"

drive_c=$prefix/drive_c
if [ "$arch" = x86 ]; then
    program_folder='C:\Program Files (x86)\halvoric-sample'
    other_folder=$drive_c/Program\ Files/halvoric-sample
    system_folder=$drive_c/windows/syswow64
    cmd='C:\windows\syswow64\cmd.exe'
else
    program_folder='C:\Program Files\halvoric-sample'
    other_folder=$drive_c/Program\ Files\ \(x86\)/halvoric-sample
    system_folder=$drive_c/windows/system32
    cmd='C:\windows\system32\cmd.exe'
fi
programs=$drive_c/${program_folder#C:\\}
programs=${programs//\\//}
packaged_files=(halvoric-sample.exe halvoric-sample-sim.cmd halvoric-cardcheck.exe halvoric-cardcheck-sim.cmd
    README.txt LICENSE.txt sim/TRAVOSK.dll sim/README.md)
# Windows puts a per-machine package's shortcuts into the all-users Start
# menu; wine's installer into the user's. Either is the package's.
start_menus=("$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
    "$drive_c/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs")
shortcut_folder() {
    local menu
    for menu in "${start_menus[@]}"; do
        [ -d "$menu/halvoric-sample" ] && echo "$menu/halvoric-sample"
    done
}

# msiexec <name> <verb> <file.msi>: status in $work/<name>.status, log in
# $work/<name>.log.
msiexec() {
    wine64 msiexec "$2" "$(windows_path "$3")" /qn /l*v "$(windows_path "$work/$1.log")" </dev/null >/dev/null 2>&1
    echo $? >"$work/$1.status"
}
status_of() { cat "$work/$1.status"; }
show_log() { echo "--- $1 log (end):"; tail -n 40 "$work/$1.log" | tr -d '\r'; }
succeeds() { # <name>
    [ "$(status_of "$1")" = 0 ] || { show_log "$1"; return 1; }
}
# Refused by the package's own check: it found the same or a newer version,
# and the installation ended with Windows Installer's "fatal error during
# installation", 1603 (67 as a Unix exit status), nobody being there to read
# why.
refused() {
    [ "$(status_of "$1")" = $((1603 % 256)) ] && grep -aq "SAME_OR_NEWER_VERSION_FOUND = {" "$work/$1.log" ||
        { show_log "$1"; return 1; }
}

all_files_installed() {
    local file
    for file in "${packaged_files[@]}"; do
        [ -f "$programs/$file" ] || { echo "missing: $programs/$file"; return 1; }
    done
}
# shortcut_field <name> <field>: target, arguments or workdir of a shortcut.
shortcut_field() {
    python3 "$tests/msi_shortcut.py" "$(shortcut_folder)/$1.lnk" | sed -n "s/^$2=//p"
}
shortcut_is() { # <name> <target> <arguments>
    local target arguments workdir
    target=$(shortcut_field "$1" target)
    arguments=$(shortcut_field "$1" arguments)
    workdir=$(shortcut_field "$1" workdir)
    [ "$target" = "$2" ] && [ "$arguments" = "$3" ] && [ "${workdir%\\}" = "$program_folder" ] ||
        { echo "$1: target '$target', arguments '$arguments', working directory '$workdir'"; return 1; }
}
console_arguments="/k \"\"$program_folder\\halvoric-cardcheck-sim.cmd\"\""

# The Apps & Features entries of halvoric-sample, in either registry view,
# as "name|version|publisher" lines.
apps_entries() {
    local view
    for view in 64 32; do
        wine64 reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s /reg:$view 2>/dev/null |
            tr -d '\r' | awk '
                /^HKEY_/ { if (name ~ /^halvoric-sample/) print name "|" version "|" publisher; name = version = publisher = "" }
                $1 == "DisplayName" { sub(/^ *DisplayName +REG_SZ +/, ""); name = $0 }
                $1 == "DisplayVersion" { version = $3 }
                $1 == "Publisher" { sub(/^ *Publisher +REG_SZ +/, ""); publisher = $0 }
                END { if (name ~ /^halvoric-sample/) print name "|" version "|" publisher }'
    done | sort -u
}
apps_entry_is() { # <version>
    local entries
    entries=$(apps_entries)
    [ "$entries" = "halvoric-sample ($arch)|$1|the halvoric-sample developers" ] ||
        { echo "Apps & Features: '$entries'"; return 1; }
}
# The icon of the Apps & Features entry, as the installer published it.
product_icon_there() {
    local icon
    icon=$(wine64 reg query 'HKLM\Software\Classes\Installer\Products' /s 2>/dev/null | tr -d '\r' |
        sed -n 's/^ *ProductIcon *REG_SZ *//p')
    [ -n "$icon" ] || { echo "no ProductIcon"; return 1; }
    icon=$drive_c/${icon#C:\\}
    [ -s "${icon//\\//}" ] || { echo "the icon $icon is not there"; return 1; }
}

nothing_left() {
    local left
    left=$(find "$programs" -type f 2>/dev/null)
    [ -z "$left" ] || { echo "left behind: $left"; return 1; }
    [ ! -d "$programs" ] || { echo "left behind: the folder $programs"; return 1; }
}
no_shortcuts() { [ -z "$(shortcut_folder)" ] || { echo "left behind: $(shortcut_folder)"; return 1; }; }
no_registry_value() { ! wine64 reg query 'HKLM\Software\halvoric-sample' /reg:$([ "$arch" = x64 ] && echo 64 || echo 32) >/dev/null 2>&1; }

case $case_name in
package)
    same=$5
    newer=$6
    newer_version=$(msiinfo export "$newer" Property | tr -d '\r' | sed -n 's/^ProductVersion\t//p')
    version=$(msiinfo export "$msi" Property | tr -d '\r' | sed -n 's/^ProductVersion\t//p')

    msiexec install /i "$msi"
    expect "install: silent, status 0 (got $(status_of install))" succeeds install
    expect "install: every file in $program_folder" all_files_installed
    expect "install: nothing in the other Program Files" [ ! -e "$other_folder" ]
    expect "install: one Start-menu folder" [ "$(shortcut_folder | wc -l)" = 1 ]
    expect "shortcut: the window" shortcut_is halvoric-sample "$program_folder\\halvoric-sample.exe" ""
    expect "shortcut: the window on the simulated cards" shortcut_is "halvoric-sample on simulated cards" \
        "$program_folder\\halvoric-sample-sim.cmd" ""
    expect "shortcut: a console with the card check on the simulated cards" \
        shortcut_is "halvoric-cardcheck on simulated cards" "$cmd" "$console_arguments"
    expect "Apps & Features: name, version $version, publisher" apps_entry_is "$version"
    expect "Apps & Features: its icon" product_icon_there

    # The technician's copy of the card maker's library, beside the programs.
    echo "the card maker's library" >"$programs/TRAVOSK.dll"

    msiexec same /i "$same"
    expect "the same version again, rebuilt: refused (got $(status_of same))" refused same
    expect "the same version again: the installed one stays" apps_entry_is "$version"

    msiexec newer /i "$newer"
    expect "version $newer_version: installs (got $(status_of newer))" succeeds newer
    expect "version $newer_version: replaces $version, one entry left" apps_entry_is "$newer_version"
    expect "version $newer_version: every file in place" all_files_installed
    expect "version $newer_version: the shortcuts in place" [ -f "$(shortcut_folder)/halvoric-sample.lnk" ]
    expect "version $newer_version: the technician's TRAVOSK.dll kept" \
        grep -qx "the card maker's library" "$programs/TRAVOSK.dll"

    msiexec older /i "$msi"
    expect "version $version over $newer_version: refused (got $(status_of older))" refused older
    expect "version $version over $newer_version: the newer one stays" apps_entry_is "$newer_version"

    msiexec uninstall /x "$newer"
    expect "uninstall: status 0 (got $(status_of uninstall))" succeeds uninstall
    # The library the technician copied in is not the package's to delete.
    expect "uninstall: only the technician's TRAVOSK.dll left" [ "$(find "$programs" -type f)" = "$programs/TRAVOSK.dll" ]
    expect "uninstall: no shortcut" no_shortcuts
    expect "uninstall: no Apps & Features entry" [ -z "$(apps_entries)" ]
    expect "uninstall: no registry value" no_registry_value
    ;;
programs)
    msiexec install /i "$msi"
    expect "install: status 0 (got $(status_of install))" succeeds install

    # The console shortcut's own command line, with /c for /k so that the
    # console ends, run from a batch file: wine would quote it again.
    arguments=$(shortcut_field "halvoric-cardcheck on simulated cards" arguments)
    expect "the console shortcut keeps its console open (/k)" [ "${arguments:0:3}" = "/k " ]
    printf '@cd /d "%s"\r\n@"%s" /c %s\r\n@exit /b %%ERRORLEVEL%%\r\n' \
        "$program_folder" "$cmd" "${arguments:3}" >"$drive_c/shortcut.cmd"
    wine_run cmd /c 'C:\shortcut.cmd' </dev/null >"$work/check.out" 2>"$work/check.err"
    status=$?
    expect "card check from the shortcut: status 0 (got $status)" [ "$status" = 0 ] ||
        { cat "$work/check.out" "$work/check.err"; }
    expect "card check from the shortcut: every check of both simulated cards passed" \
        grep -q '^2 cards, 12 checks: 12 passed, 0 failed' "$work/check.out"
    rm -f "$drive_c/shortcut.cmd"

    # The plain program, started from elsewhere, as from its shortcut.
    list() { # <name>
        (cd "$work" && wine_run "$program_folder\\halvoric-cardcheck.exe" --list) </dev/null >"$work/$1.out" 2>"$work/$1.err"
        echo $? >"$work/$1.status"
    }
    list none
    expect "no TRAVOSK.dll: status 2 (got $(status_of none))" [ "$(status_of none)" = 2 ]
    expect "no TRAVOSK.dll: says it looks in $program_folder" grep -qF "program's folder ($program_folder)" "$work/none.err"
    cp "$programs/sim/TRAVOSK.dll" "$programs/TRAVOSK.dll"
    list beside
    expect "TRAVOSK.dll beside the programs: found (status $(status_of beside))" \
        grep -q "Simulated watchdog card 0" "$work/beside.out"
    mv "$programs/TRAVOSK.dll" "$system_folder/TRAVOSK.dll"
    list system
    expect "TRAVOSK.dll in ${system_folder##*/}: found (status $(status_of system))" \
        grep -q "Simulated watchdog card 0" "$work/system.out"
    rm -f "$system_folder/TRAVOSK.dll"

    msiexec uninstall /x "$msi"
    expect "uninstall: status 0 (got $(status_of uninstall))" succeeds uninstall
    expect "uninstall: no program file" nothing_left
    expect "uninstall: no shortcut" no_shortcuts
    ;;
*)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
[ "$failures" -eq 0 ]

# Helpers for the scenarios' scripts, put before each boot's script.
# Lines that start with "halvoric-guest:" are read by the host.
say() { echo "halvoric-guest: $*"; }

# clock [label]: the guest's time on a line that the host timestamps.
clock() { guest-clock "$@"; }

# watchdog_device <identity>: the device of the watchdog with that identity.
watchdog_device() {
    for entry in /sys/class/watchdog/watchdog*; do
        if [ "$(cat "$entry/identity" 2>/dev/null)" = "$1" ]; then
            echo "/dev/${entry##*/}"
            return 0
        fi
    done
    return 1
}

# watchdogs: a line "watchdogs", then one line per watchdog with what sysfs
# tells of it, read without opening any device:
# "watchdog watchdogN: field=value; field=value; ...".
watchdogs() {
    say watchdogs
    for entry in /sys/class/watchdog/watchdog*; do
        [ -e "$entry" ] || continue
        line=
        for field in identity state timeout min_timeout max_timeout bootstatus status nowayout; do
            [ -r "$entry/$field" ] && line="$line${line:+; }$field=$(cat "$entry/$field")"
        done
        say "watchdog ${entry##*/}: $line"
    done
}

# capture <name> <command...>: runs the command, then shows what it wrote
# (see shown).
capture() {
    name=$1
    shift
    "$@" >"/tmp/$name.out" 2>"/tmp/$name.err"
    shown "$name" $?
}

# shown <name> <status>: what a command wrote to /tmp/<name>.out and .err,
# each line of stdout as "halvoric-guest: <name> out: ...", of stderr as
# "halvoric-guest: <name> err: ...", then "halvoric-guest: <name> exit
# <status>"; shown once the command has ended, so that no kernel message on
# the console cuts into it. Returns the status.
shown() {
    awk -v prefix="halvoric-guest: $1 out: " '{ print prefix $0 }' "/tmp/$1.out"
    awk -v prefix="halvoric-guest: $1 err: " '{ print prefix $0 }' "/tmp/$1.err"
    say "$1 exit $2"
    return "$2"
}

# wait_state <watchdogN> <state> <seconds>: waits until sysfs shows the
# watchdog in that state ("active", "inactive"); fails after the time.
wait_state() {
    tries=$(($3 * 50))
    while [ "$(cat "/sys/class/watchdog/$1/state" 2>/dev/null)" != "$2" ]; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.02
    done
}

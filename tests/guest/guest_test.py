#!/usr/bin/env python3
"""Cases against the kernel's real watchdog drivers, in a QEMU guest: what
the guest runs on each boot, and what the host must see (console lines, the
QMP events WATCHDOG and RESET with the host's times).

The harness cases use busybox alone: they prove that the host sees each
watchdog's restart, when it comes, and sees none when nothing is armed, so
that a program case's "no restart" means something.

usage: guest_test.py <image dir> <case> <work dir>
       guest_test.py --list
Exits 77 (skipped) with the reason where the guest cannot run here.
"""
import json
import pathlib
import re
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tools" / "guest"))
import guest  # noqa: E402
import machine  # noqa: E402

# The watchdogs the guest can have: how a scenario loads each with a short
# time-out, how it finds its device, what the host sees when it restarts the
# guest, and when after the last pet (seconds). The first three come with the
# q35 machine; ib700 needs the pc machine and has only the old /dev/watchdog.
WATCHDOGS = {
    "i6300esb": {
        "load": "modprobe i6300esb heartbeat=2",
        "identity": "i6300ESB timer",
        "timeout": 2,
        "event": "WATCHDOG",
        "restart_after": (2.0, 3.0),  # two stages: 2.013 s for 2 s
        "bootstatus_after": "32",  # WDIOF_CARDRESET, on the first boot after only
    },
    "softdog": {
        "load": "modprobe softdog soft_margin=2",
        "identity": "Software Watchdog",
        "timeout": 2,
        # The kernel restarts itself: no WATCHDOG event, and the RESET event
        # comes a few tenths of a second after the driver's message.
        "event": "RESET",
        "message": "softdog: Initiating system reboot",
        "restart_after": (2.0, 4.0),
        "bootstatus_after": "0",
    },
    "itco": {
        "load": "modprobe lpc_ich && modprobe iTCO_wdt heartbeat=3",
        "identity": "iTCO_wdt",
        "timeout": 3,
        "event": "WATCHDOG",
        # The chipset's timer runs two stages; QEMU's take 2.5 times the
        # time-out in all.
        "restart_after": (6.0, 8.5),
        "bootstatus_after": "0",  # QEMU clears the chipset's status at the reset
    },
    "ib700": {
        "machine": ["-M", "pc", "-device", "ib700"],
        "load": "modprobe ib700wdt timeout=2",
        "device": "/dev/watchdog",
        "timeout": 2,
        "event": "WATCHDOG",
        "restart_after": (2.0, 3.0),
        "bootstatus_after": None,  # no sysfs entry
    },
}
Q35_WATCHDOGS = [w for w in WATCHDOGS.values() if "machine" not in w]
LOAD_ALL = "\n".join(w["load"] for w in Q35_WATCHDOGS)
LATEST_RESTART = max(w["restart_after"][1] for w in Q35_WATCHDOGS)
WATCHDOG_LINE = re.compile(r"^halvoric-guest: watchdog (watchdog\d+): (.*)$")


class Checks:
    def __init__(self, run, work):
        self.run = run
        self.work = work
        self.failures = 0
        self.figures = []

    def expect(self, condition, what):
        print(f"{'ok' if condition else 'FAIL'}: {what}")
        if not condition:
            self.failures += 1
        return condition

    def figure(self, what, value):
        line = f"{what}: {value}"
        print(f"figure: {line}")
        self.figures.append(line)

    def watchdog_listings(self, boot):
        """[{name: {field: value}}] for each `watchdogs` listing of one boot."""
        listings = []
        for line in self.run.output(boot):
            if line.text == f"{machine.MARKER}watchdogs":
                listings.append({})
            elif listings and (match := WATCHDOG_LINE.match(line.text)):
                fields = (field.split("=", 1) for field in match.group(2).split("; ") if "=" in field)
                listings[-1][match.group(1)] = dict(fields)
        return listings

    def clock_line(self, label):
        for line in self.run.lines:
            if line.text.startswith(f"{machine.MARKER}{label} clock "):
                return line
        return None

    def restarts(self):
        return [e for e in self.run.events if e.name in ("WATCHDOG", "RESET")]

    def boot_figures(self):
        """Boot time: the guest's start (or its restart) to its /init."""
        init = f"{machine.MARKER}init clock "
        inits = [line.host_time for line in self.run.lines if line.text.startswith(init)]
        if inits:
            self.figure("boot to /init", f"{inits[0] - self.run.started:.2f} s")


CASES = {}


def case(name, boots, timeout, machine=None):
    def register(check):
        CASES[name] = (boots, timeout, machine, check)
        return check

    return register


def idle_scenario(commands):
    """Loads the q35 watchdogs, runs the commands, and lists the watchdogs
    through sysfs before and after a wait past the latest time-out."""
    return f"""{LOAD_ALL}
{commands}
watchdogs
sleep {LATEST_RESTART + 1}
watchdogs
"""


@case("harness_idle", boots=[idle_scenario("")], timeout=120)
def harness_idle(checks):
    """Three watchdogs loaded with short time-outs and read through sysfs
    only: none starts, and the host sees no restart past the latest one's
    time-out."""
    checks.boot_figures()
    expect_nothing_armed(checks)


def expect_nothing_armed(checks):
    """The q35 watchdogs, listed before and after a wait past the latest
    one's time-out, were inactive both times, and nothing restarted."""
    run = checks.run
    checks.expect(run.exit_code(1) == 0, "the guest's script ran to its end")
    listings = checks.watchdog_listings(1)
    checks.expect(len(listings) == 2, "the watchdogs were listed twice")
    identities = {fields.get("identity") for fields in (listings[0] if listings else {}).values()}
    expected = {w["identity"] for w in Q35_WATCHDOGS}
    checks.expect(identities == expected, f"the guest has {sorted(expected)} (it has {sorted(identities)})")
    for number, listing in enumerate(listings, 1):
        states = {name: fields.get("state") for name, fields in listing.items()}
        checks.expect(set(states.values()) == {"inactive"}, f"listing {number}: all inactive ({states})")
    checks.expect(not checks.restarts(), f"the host saw no restart ({checks.restarts()})")
    checks.expect(len(run.boots()) == 1, "the guest booted once")


def device_line(watchdog):
    """Shell: the watchdog's device into $device."""
    if "device" in watchdog:
        return f"device={watchdog['device']}"
    return f"device=$(watchdog_device '{watchdog['identity']}') || exit 1"


def raw_restart(kind):
    """Opening the device arms the watchdog; nobody pets it again."""
    watchdog = WATCHDOGS[kind]
    boots = [
        f"""{watchdog["load"]}
{device_line(watchdog)}
clock arming
exec 3>"$device"
clock armed
watchdogs
sleep {watchdog["restart_after"][1] + 5}
say "not restarted"
""",
        f"""{watchdog["load"]}
watchdogs
""",
    ]

    def check(checks):
        run = checks.run
        checks.boot_figures()
        arming, armed = checks.clock_line("arming"), checks.clock_line("armed")
        if not checks.expect(arming and armed, "the guest armed the watchdog"):
            return
        restarts = [e for e in checks.restarts() if e.qemu_time > armed.host_time]
        seen = [e for e in restarts if e.name == watchdog["event"]]
        if checks.expect(seen, f"the host saw the restart as a {watchdog['event']} event"):
            # The device was opened between the two clock lines.
            shortest, longest = seen[0].qemu_time - armed.host_time, seen[0].qemu_time - arming.host_time
            earliest, latest = watchdog["restart_after"]
            checks.figure(
                f"{kind} ({watchdog['timeout']} s) restart seen by the host after arming",
                f"{shortest:.3f} to {longest:.3f} s",
            )
            checks.expect(
                longest >= earliest and shortest <= latest,
                f"it came {earliest} to {latest} s after arming ({shortest:.3f} to {longest:.3f} s)",
            )
        message = [line for line in run.lines if watchdog.get("message") and watchdog["message"] in line.text]
        if message:
            checks.figure(
                f"{kind} ({watchdog['timeout']} s) message {watchdog['message']!r} after arming",
                f"{message[0].host_time - armed.host_time:.3f} to {message[0].host_time - arming.host_time:.3f} s",
            )
        if watchdog["event"] == "RESET":
            checks.expect(not run.events_named("WATCHDOG"), "no WATCHDOG event: the kernel restarted itself")
        checks.expect([b for b, _ in run.boots()] == [1, 2], "the guest booted again after the restart")
        expected = watchdog["bootstatus_after"]
        if expected is not None:
            listings = checks.watchdog_listings(2)
            bootstatus = [fields.get("bootstatus") for listing in listings for fields in listing.values()]
            checks.expect(bootstatus == [expected], f"bootstatus then: {expected} ({bootstatus})")

    case(f"harness_restart_{kind}", boots, timeout=120, machine=watchdog.get("machine"))(check)


for kind in WATCHDOGS:
    raw_restart(kind)


# The card check on the kernel's watchdogs, as installed in the guest.
CARDCHECK = "halvoric-cardcheck-kernel"
# The q35 watchdogs as the card library names them, loaded in LOAD_ALL's order.
Q35_CARD_NAMES = [f"{w['identity']} (watchdog{n})" for n, w in enumerate(Q35_WATCHDOGS)]


def json_report(checks, name):
    """The JSON document the captured command wrote, or None."""
    captured = checks.run.captured(name)
    if not checks.expect(captured is not None, f"{name}: the command ended"):
        return None
    out, err, status = captured
    try:
        return json.loads(out)
    except ValueError:
        checks.expect(False, f"{name}: wrote JSON (status {status}, stderr {err!r}, stdout {out[:200]!r})")
        return None


@case(
    "listing",
    boots=[
        idle_scenario(
            f"""capture list {CARDCHECK} --list --format json
capture user_list su tester -c "{CARDCHECK} --list"
"""
        )
    ],
    timeout=120,
)
def listing(checks):
    """The card check lists the three watchdogs in device order, also for a
    user without access to their devices, and arms none of them."""
    report = json_report(checks, "list")
    if report is not None:
        names = [card.get("name") for card in report.get("cards", [])]
        checks.expect(names == Q35_CARD_NAMES, f"the cards in device order: {Q35_CARD_NAMES} ({names})")
        errors = [card.get("error") for card in report.get("cards", []) if card.get("error")]
        checks.expect(not errors, f"no card listed with an error ({errors})")
    user = checks.run.captured("user_list")
    if checks.expect(user is not None, "the listing as a user ended"):
        out, err, status = user
        checks.expect(status == 0, f"a user without access lists them too (status {status}, {err.strip()!r})")
        checks.expect(all(name in out for name in Q35_CARD_NAMES), f"with their names ({out.strip()!r})")
    expect_nothing_armed(checks)


IB700 = WATCHDOGS["ib700"]


@case(
    "listing_old_driver",
    boots=[
        f"""{IB700["load"]}
capture list {CARDCHECK} --list --format json
sleep {IB700["restart_after"][1] + 1}
say alive
"""
    ],
    timeout=120,
    machine=IB700["machine"],
)
def listing_old_driver(checks):
    """An old driver with /dev/watchdog alone (ib700, set to restart 2 s
    after it is opened): listed by its path, and not left running."""
    report = json_report(checks, "list")
    if report is not None:
        names = [card.get("name") for card in report.get("cards", [])]
        checks.expect(names == ["/dev/watchdog"], f"the watchdog is listed by its path ({names})")
    checks.expect(any(line.text == f"{machine.MARKER}alive" for line in checks.run.lines), "the guest waited")
    checks.expect(not checks.restarts(), f"the host saw no restart ({checks.restarts()})")


def main():
    if sys.argv[1:] == ["--list"]:
        print("\n".join(CASES))
        return 0
    if len(sys.argv) != 4 or sys.argv[2] not in CASES:
        print(__doc__, file=sys.stderr)
        return 2
    image_dir, name, work = sys.argv[1], sys.argv[2], pathlib.Path(sys.argv[3])
    try:
        image = guest.Image(image_dir)
    except machine.Unavailable as reason:
        print(f"SKIPPED: {reason}")
        return guest.SKIP
    boots, timeout, machine_options, check = CASES[name]
    run = image.boot(boots, work, timeout, machine=machine_options)
    checks = Checks(run, work)
    checks.expect(not run.timed_out, f"the guest powered off within {timeout} s")
    check(checks)
    (work / "figures").write_text("".join(f"{name}: {line}\n" for line in checks.figures))
    if checks.failures:
        print(f"--- what the host saw ({work / 'transcript'}):")
        sys.stdout.write(run.transcript())
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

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
    """What one run is checked with: the outcomes, printed as they come, and
    the figures measured."""

    def __init__(self, run):
        self.run = run
        self.failures = 0
        self.figures = []
        self.undecided = None

    def inconclusive(self, why):
        """The run cannot tell either way: the case may run again."""
        print(f"INCONCLUSIVE: {why}")
        self.undecided = why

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


def case(name, boots, timeout, qemu_machine=None, attempts=1, serial=False):
    """Registers a case. qemu_machine: QEMU's machine options instead of
    q35's. attempts: how often it may run when its check finds the outcome
    inconclusive (checks.inconclusive) rather than wrong. serial: it runs with
    no other test beside it."""

    def register(check):
        CASES[name] = (boots, timeout, qemu_machine, attempts, serial, check)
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
                f"{message[0].host_time - armed.host_time:.3f} to "
                f"{message[0].host_time - arming.host_time:.3f} s",
            )
        if watchdog["event"] == "RESET":
            checks.expect(not run.events_named("WATCHDOG"), "no WATCHDOG event: the kernel restarted itself")
        checks.expect([b for b, _ in run.boots()] == [1, 2], "the guest booted again after the restart")
        expected = watchdog["bootstatus_after"]
        if expected is not None:
            listings = checks.watchdog_listings(2)
            bootstatus = [fields.get("bootstatus") for listing in listings for fields in listing.values()]
            checks.expect(bootstatus == [expected], f"bootstatus then: {expected} ({bootstatus})")

    case(f"harness_restart_{kind}", boots, timeout=120, qemu_machine=watchdog.get("machine"))(check)


for kind in WATCHDOGS:
    raw_restart(kind)


# The card check on the kernel's watchdogs, as installed in the guest.
CARDCHECK = "halvoric-cardcheck-kernel"
# The q35 watchdogs as the card library names them, loaded in LOAD_ALL's order.
Q35_CARD_NAMES = [f"{w['identity']} (watchdog{n})" for n, w in enumerate(Q35_WATCHDOGS)]
QUICK_CHECKS = ["identity", "temperature", "status", "inputs"]
# What a kernel watchdog lacks is skipped with this reason, never failed.
NOT_SUPPORTED = "not supported by this watchdog"
CANNOT_STOP = "the driver cannot stop this watchdog (nowayout)"
# The reset test of the guest's only watchdog, and its report after the restart.
RESET_TEST = f"{CARDCHECK} --card 0 --only watchdog --allow-reset --format json"
AFTER_RESET = f"{CARDCHECK} --after-reset --format json"
I6300ESB = WATCHDOGS["i6300esb"]


def waited(checks):
    """The scenario's script said "alive" after its wait."""
    return any(line.text == f"{machine.MARKER}alive" for line in checks.run.lines)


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
    qemu_machine=IB700["machine"],
)
def listing_old_driver(checks):
    """An old driver with /dev/watchdog alone (ib700, set to restart 2 s
    after it is opened): listed by its path, and not left running."""
    report = json_report(checks, "list")
    if report is not None:
        names = [card.get("name") for card in report.get("cards", [])]
        checks.expect(names == ["/dev/watchdog"], f"the watchdog is listed by its path ({names})")
    checks.expect(waited(checks), "the guest waited past the time-out")
    checks.expect(not checks.restarts(), f"the host saw no restart ({checks.restarts()})")


@case(
    "quick_checks",
    boots=[idle_scenario(f"capture quick {CARDCHECK} --only {','.join(QUICK_CHECKS)} --format json")],
    timeout=120,
)
def quick_checks(checks):
    """The quick checks on each of the three watchdogs: identity and status
    pass, what a kernel watchdog lacks is skipped; nothing is started."""
    report = json_report(checks, "quick")
    if report is not None:
        cards = {card.get("name"): card for card in report.get("cards", [])}
        checks.expect(sorted(cards) == sorted(Q35_CARD_NAMES), f"every watchdog checked ({sorted(cards)})")
        for name, card in cards.items():
            results = {c["name"]: (c["result"], c.get("reason")) for c in card.get("checks", [])}
            checks.expect(list(results) == QUICK_CHECKS, f"{name}: the quick checks ({list(results)})")
            for check in ("identity", "status"):
                result = results.get(check, (None, None))
                checks.expect(result[0] == "pass", f"{name}: {check} passes ({result})")
            # Read from the open device, which starts most watchdogs: skipped,
            # whatever the reason given.
            result, reason = results.get("temperature", (None, None))
            checks.expect(result == "skip", f"{name}: temperature skipped ({result}, {reason!r})")
            result, reason = results.get("inputs", (None, None))
            checks.expect(
                result == "skip" and NOT_SUPPORTED in (reason or ""),
                f"{name}: inputs skipped as {NOT_SUPPORTED!r} ({result}, {reason!r})",
            )
        checks.expect(checks.run.captured("quick")[2] == 0, "the card check's exit status is 0")
    expect_nothing_armed(checks)


def watchdog_check(checks, name):
    """The watchdog check of the only card in a captured JSON report:
    (result, reason, {figure name: figure}), or None."""
    report = json_report(checks, name)
    cards = report.get("cards", []) if report else []
    if not checks.expect(len(cards) == 1, f"{name}: one card reported ({len(cards)})"):
        return None
    found = [c for c in cards[0].get("checks", []) if c.get("name") == "watchdog"]
    if not checks.expect(len(found) == 1, f"{name}: its watchdog check reported"):
        return None
    figures = {figure["name"]: figure for figure in found[0].get("figures", [])}
    return found[0]["result"], found[0].get("reason"), figures


def watchdog_states(checks, boot=1):
    """The state of each watchdog in each listing of a boot, in order."""
    return [fields.get("state") for listing in checks.watchdog_listings(boot) for fields in listing.values()]


@case(
    "reset_i6300esb",
    boots=[
        f"""{I6300ESB["load"]}
(while :; do clock tick; sleep 0.5; done) &
capture check {RESET_TEST}
say "not restarted"
""",
        f"""{I6300ESB["load"]}
capture after {AFTER_RESET}
capture again {AFTER_RESET}
""",
    ],
    timeout=120,
    # Alone: under TCG a busy host delays the record's heartbeats, which
    # widens the reported interval until the verdict is inconclusive; the
    # card check's own advice for that is to run it again.
    serial=True,
    attempts=3,
)
def reset_i6300esb(checks):
    """The reset test on i6300esb: the card check arms it and stops petting,
    the host sees the restart, and after it --after-reset reports PASS, by
    CARDRESET, with a restart time that holds the moment the host saw; the
    record is then gone."""
    run = checks.run
    watchdog_events = run.events_named("WATCHDOG")
    checks.expect(len(watchdog_events) == 1, f"the host saw one restart by the watchdog ({watchdog_events})")
    checks.expect([b for b, _ in run.boots()] == [1, 2], "the guest booted again after it")
    judged = watchdog_check(checks, "after")
    if not judged or not watchdog_events:
        return
    result, reason, figures = judged
    checks.expect(run.captured("after")[2] in (0, 3), "--after-reset ended with 0, or 3 for inconclusive")
    cause = figures.get("restart cause", {}).get("text", "")
    checks.expect("CARDRESET" in cause, f"the restart is the watchdog's, by CARDRESET ({cause!r})")
    # The guest's clock against the host's, from boot 1's clock lines: their
    # median, give or take half their spread and a millisecond on the way.
    offsets = sorted(run.clock_offsets(1))
    if not checks.expect(len(offsets) >= 2, f"boot 1 gave clock lines ({len(offsets)})"):
        return
    offset = offsets[len(offsets) // 2]
    clock_error = (offsets[-1] - offsets[0]) / 2 + 0.001
    restart = watchdog_events[0].qemu_time - offset
    after, before = figures["restarted after"]["value"], figures["restarted before"]["value"]
    delay, uncertainty = figures["delay"]["value"], figures["uncertainty"]["value"]
    last_pet = after - (delay - uncertainty) / 1000
    checks.figure(
        "i6300esb reset test, restart after the last pet",
        f"reported {delay:.1f} ms ± {uncertainty:.1f} ms ({result}), seen by the host "
        f"{(restart - last_pet) * 1000:.1f} ms ± {clock_error * 1000:.1f} ms",
    )
    checks.expect(
        after - clock_error <= restart <= before + clock_error,
        f"the host saw the restart within the reported {after:.3f} to {before:.3f} s "
        f"(at {restart:.3f} s ± {clock_error * 1000:.1f} ms on the guest's clock)",
    )
    again = run.captured("again")
    gone = again and again[2] == 0 and '"cards": []' in again[0]
    checks.expect(gone, "the record is gone after the report")
    if result == "inconclusive":
        checks.inconclusive(reason)
    else:
        checks.expect(result == "pass", f"the reset test passes ({result}: {reason})")


def failing_reset(kind, load, wait, message):
    """A watchdog that does not restart the machine in time: the card check
    says so, live, and stops it; nothing restarts the machine afterwards."""
    boots = [
        f"""{load}
capture check {RESET_TEST}
watchdogs
sleep {wait}
watchdogs
say alive
"""
    ]

    def check(checks):
        judged = watchdog_check(checks, "check")
        if judged:
            result, reason, _ = judged
            checks.expect(
                result == "fail" and "did not restart the machine" in (reason or ""),
                f"the card check fails it: did not restart the machine ({result}: {reason})",
            )
            checks.expect(checks.run.captured("check")[2] == 1, "the card check ended with status 1")
            checks.figure(f"{kind} reset test", f"{result}: {reason}")
        states = watchdog_states(checks)
        checks.expect(states == ["inactive", "inactive"], f"the watchdog is stopped, and stays so ({states})")
        checks.expect(any(message in line.text for line in checks.run.lines), f"the driver said {message!r}")
        checks.expect(waited(checks), "the guest waited past the time-out")
        checks.expect(not checks.restarts(), f"the host saw no restart ({checks.restarts()})")

    case(f"reset_fails_{kind}", boots, timeout=120)(check)


# softdog told not to restart the machine logs its time-out instead.
failing_reset("softdog", "modprobe softdog soft_noboot=1", 4, "softdog: Triggered - Reboot ignored")


@case(
    "reset_refused_itco",
    boots=[
        f"""{WATCHDOGS["itco"]["load"]}
capture check {RESET_TEST}
watchdogs
sleep {WATCHDOGS["itco"]["restart_after"][1] + 1}
watchdogs
say alive
"""
    ],
    timeout=120,
)
def reset_refused_itco(checks):
    """iTCO_wdt refuses the reset test's 2 s (its shortest is 3 s, which its
    sysfs entry does not tell): the card check names the device and the
    refusal, and the watchdog, started by the open, is not left running."""
    judged = watchdog_check(checks, "check")
    if judged:
        result, reason, _ = judged
        refused = "the driver does not accept this time-out (/dev/watchdog0)"
        checks.expect(result == "fail" and refused in (reason or ""), f"{refused} ({result}: {reason})")
    states = watchdog_states(checks)
    checks.expect(states == ["inactive", "inactive"], f"the watchdog is not left running ({states})")
    checks.expect(waited(checks), "the guest waited past the time-out")
    checks.expect(not checks.restarts(), f"the host saw no restart ({checks.restarts()})")


def interrupted_reset(load):
    """The reset test interrupted with SIGINT between its first and second
    pet (the watchdog is active from its start on), then a wait past its
    time-out."""
    return f"""{load}
{RESET_TEST} >/tmp/check.out 2>/tmp/check.err &
check=$!
wait_state watchdog0 active 20 || say "the watchdog was not started"
sleep 1.3
clock interrupting
kill -INT $check
wait $check
shown check $?
watchdogs
sleep 4
say alive
"""


@case("interrupted", boots=[interrupted_reset(I6300ESB["load"])], timeout=120)
def interrupted(checks):
    """SIGINT during the pets: the card check stops the watchdog and ends
    with 128 + 2; nothing restarts the machine afterwards."""
    captured = checks.run.captured("check")
    status = captured and captured[2]
    checks.expect(status == 130, f"the card check ended with status 130 ({status})")
    states = watchdog_states(checks)
    checks.expect(states == ["inactive"], f"the watchdog is stopped afterwards ({states})")
    checks.expect(waited(checks), "the guest waited past the time-out")
    checks.expect(not checks.restarts(), f"the host saw no restart ({checks.restarts()})")


@case(
    "nowayout",
    boots=[interrupted_reset("modprobe i6300esb nowayout=1"), f"{I6300ESB['load']}\nwatchdogs\n"],
    timeout=120,
)
def nowayout(checks):
    """With nowayout the driver cannot stop the watchdog: interrupted, the
    card check says so, and the watchdog then restarts the machine."""
    run = checks.run
    captured = run.captured("check")
    said = captured[0] + captured[1] if captured else ""
    checks.expect(CANNOT_STOP in said, f"the card check says {CANNOT_STOP!r} ({said.strip()!r})")
    interrupting = checks.clock_line("interrupting")
    seen = [e for e in run.events_named("WATCHDOG") if interrupting and e.qemu_time > interrupting.host_time]
    checks.expect(seen, "the watchdog then restarted the machine")
    checks.expect([b for b, _ in run.boots()] == [1, 2], "the guest booted again")


@case(
    "no_access",
    boots=[
        f"""{I6300ESB["load"]}
capture check su tester -c "XDG_STATE_HOME=/tmp/tester {RESET_TEST}"
watchdogs
sleep 4
say alive
"""
    ],
    timeout=120,
)
def no_access(checks):
    """A user without write access to the device: the card check names the
    device and how to get access, and starts nothing."""
    captured = checks.run.captured("check")
    if checks.expect(captured is not None, "the card check ended"):
        out, err, status = captured
        said = out + err
        checks.expect(status == 1, f"the card check failed (status {status})")
        checks.expect(
            "no write access to the watchdog device /dev/watchdog0" in said and "root" in said,
            f"it names the device and how to get access ({said.strip()!r})",
        )
    states = watchdog_states(checks)
    checks.expect(states == ["inactive"], f"the watchdog was not started ({states})")
    checks.expect(waited(checks), "the guest waited past the time-out")
    checks.expect(not checks.restarts(), f"the host saw no restart ({checks.restarts()})")


def main():
    if sys.argv[1:] == ["--list"]:
        # One case a line; ":serial" after a case that runs alone.
        print("\n".join(name + (":serial" if CASES[name][4] else "") for name in CASES))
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
    boots, timeout, machine_options, attempts, _, check = CASES[name]
    figures = []
    for attempt in range(1, attempts + 1):
        if attempt > 1:
            print(f"--- attempt {attempt} of {attempts}")
        attempt_work = work if attempt == 1 else work.with_name(f"{work.name}.attempt{attempt}")
        run = image.boot(boots, attempt_work, timeout, machine=machine_options)
        checks = Checks(run)
        checks.expect(not run.timed_out, f"the guest powered off within {timeout} s")
        checks.boot_figures()
        check(checks)
        figures += checks.figures
        if checks.failures or not checks.undecided:
            break
    (work / "figures").write_text("".join(f"{name}: {line}\n" for line in figures))
    if checks.failures or checks.undecided:
        print(f"--- what the host saw ({attempt_work / 'transcript'}):")
        sys.stdout.write(run.transcript())
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

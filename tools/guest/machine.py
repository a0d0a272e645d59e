"""A QEMU guest (TCG) that runs a scenario: one shell script per boot, kept
on a small ext4 disk with the programs' state, so that a watchdog's restart
leads into the next boot's script. The host records, with its own clock,
every console line and the QMP events (WATCHDOG, RESET, SHUTDOWN), so a
restart is seen from outside the guest.

The guest's clock comes from the emulated RTC, to the second; a console line
carrying the guest's time, timestamped by the host when it arrives, relates
the two clocks ("clock" lines, see Run.clock_offsets).
"""
import json
import os
import pathlib
import re
import shutil
import socket
import subprocess
import tempfile
import threading
import time

GUEST_DIR = pathlib.Path(__file__).resolve().parent
MARKER = "halvoric-guest: "
CLOCK_LINE = re.compile(r"\bclock (\d+\.\d+)\s*$")
BOOT_LINE = re.compile(rf"^{re.escape(MARKER)}boot (\d+) clock ")
KERNEL_ARGUMENTS = "console=ttyS0 loglevel=4 panic=-1 rdinit=/init"
# The q35 machine gives three watchdogs at once: the i6300esb card, the
# chipset's TCO timer (iTCO_wdt; noreboot=false lets it restart the machine)
# and softdog once loaded. A watchdog's expiry resets the guest, which boots
# again into the next script.
Q35_WATCHDOGS = ["-M", "q35", "-device", "i6300esb", "-global", "ICH9-LPC.noreboot=false"]


class Unavailable(Exception):
    """QEMU cannot run here; the message says why."""


def qemu_program():
    program = shutil.which("qemu-system-x86_64")
    if not program:
        raise Unavailable("qemu-system-x86_64 is missing (Debian package qemu-system-x86)")
    return program


class Line:
    def __init__(self, host_time, text):
        self.host_time = host_time
        self.text = text

    def __repr__(self):
        return f"Line({self.host_time:.3f}, {self.text!r})"


class Event:
    def __init__(self, host_time, message):
        self.host_time = host_time
        self.name = message["event"]
        self.data = message.get("data", {})
        stamp = message.get("timestamp", {})
        # QEMU's own stamp, taken on the host's clock when it raised the event.
        self.qemu_time = stamp.get("seconds", 0) + stamp.get("microseconds", 0) / 1e6

    def __repr__(self):
        return f"Event({self.qemu_time:.3f}, {self.name}, {self.data})"


class Run:
    """What the host saw of one run: console lines and QMP events with host
    times (seconds since the epoch), from the moment the guest was started."""

    def __init__(self):
        self.started = None
        self.ended = None
        self.lines = []
        self.events = []
        self.exit_status = None
        self.timed_out = False
        self.qemu_errors = ""

    def events_named(self, name):
        return [event for event in self.events if event.name == name]

    def boots(self):
        """[(boot number, host time of its first line)] in order."""
        result = []
        for line in self.lines:
            match = BOOT_LINE.match(line.text)
            if match:
                result.append((int(match.group(1)), line.host_time))
        return result

    def output(self, boot):
        """The console lines of one boot's script, up to its end or the next
        boot's start."""
        inside = False
        result = []
        for line in self.lines:
            match = BOOT_LINE.match(line.text)
            if match:
                inside = int(match.group(1)) == boot
            elif line.text.startswith(f"{MARKER}init ") or line.text.startswith(f"{MARKER}boot {boot} "):
                inside = False
            elif inside:
                result.append(line)
        return result

    def exit_code(self, boot):
        for line in self.lines:
            match = re.match(rf"^{MARKER}boot {boot} exit (\d+)$", line.text)
            if match:
                return int(match.group(1))
        return None

    def captured(self, name):
        """What the helper `capture <name>` showed: (stdout, stderr, exit
        status), or None when it did not end."""
        streams = {"out": [], "err": []}
        status = None
        for line in self.lines:
            text = line.text
            if not text.startswith(f"{MARKER}{name} "):
                continue
            rest = text[len(f"{MARKER}{name} ") :]
            if rest[:5] in ("out: ", "err: "):
                streams[rest[:3]].append(rest[5:] + "\n")
            elif re.fullmatch(r"exit \d+", rest):
                status = int(rest[5:])
        if status is None:
            return None
        return "".join(streams["out"]), "".join(streams["err"]), status

    def clock_offsets(self, boot=None):
        """host time - guest time for each clock line (of one boot)."""
        lines = self.output(boot) if boot else self.lines
        return [line.host_time - float(m.group(1)) for line in lines if (m := CLOCK_LINE.search(line.text))]

    def transcript(self):
        """Console lines and events merged, with times since the start."""
        rows = [(line.host_time, f"console {line.text}") for line in self.lines]
        for event in self.events:
            stamp = event.qemu_time - self.started
            text = f"QMP {event.name} {json.dumps(event.data)} (QEMU's stamp {stamp:+.3f})"
            rows.append((event.host_time, text))
        out = [f"{t - self.started:+9.3f}  {text}" for t, text in sorted(rows, key=lambda row: row[0])]
        if self.timed_out:
            out.append("(the run was stopped: it did not power off in time)")
        if self.qemu_errors:
            out.append("QEMU's stderr:\n" + self.qemu_errors)
        return "\n".join(out) + "\n"


def make_disk(path, scenario_dir, size_mb=32):
    """An ext4 image holding the scenario's files. Without a journal an fsync
    is fewer writes, so under TCG a record's heartbeat reaches the disk in
    half the time; QEMU's process outlives the guest's restarts, and with it
    every write the guest completed (the drive's cache=unsafe only skips the
    host's flushes)."""
    if not shutil.which("mkfs.ext4"):
        raise Unavailable("mkfs.ext4 is missing (Debian package e2fsprogs)")
    command = ["mkfs.ext4", "-q", "-F", "-L", "halvoric", "-O", "^has_journal", "-E", "root_owner=0:0"]
    command += ["-d", str(scenario_dir)]
    result = subprocess.run(command + [str(path), f"{size_mb}M"], capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(f"mkfs.ext4 failed: {result.stderr}")


class Qmp:
    def __init__(self, path, on_event):
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.socket.connect(str(path))
        self.stream = self.socket.makefile("rwb", buffering=0)
        self.on_event = on_event
        self.replies = []
        self.reply_ready = threading.Condition()
        self.receive()  # the greeting
        self.reader = threading.Thread(target=self.read_events, daemon=True)
        self.reader.start()
        self.execute("qmp_capabilities")

    def receive(self):
        line = self.stream.readline()
        if not line:
            return None
        return json.loads(line)

    def read_events(self):
        while True:
            try:
                message = self.receive()
            except (OSError, ValueError):
                message = None
            now = time.time()
            if message is None:
                with self.reply_ready:
                    self.replies.append(None)
                    self.reply_ready.notify_all()
                return
            if "event" in message:
                self.on_event(Event(now, message))
            else:
                with self.reply_ready:
                    self.replies.append(message)
                    self.reply_ready.notify_all()

    def execute(self, command, timeout=10):
        self.stream.write(json.dumps({"execute": command}).encode() + b"\n")
        with self.reply_ready:
            if not self.reply_ready.wait_for(lambda: self.replies, timeout):
                raise RuntimeError(f"QMP {command}: no reply")
            reply = self.replies.pop(0)
        if reply is None or "error" in reply:
            raise RuntimeError(f"QMP {command}: {reply}")
        return reply["return"]

    def close(self):
        try:
            self.socket.close()
        except OSError:
            pass


def read_console(stream, run):
    """Console lines, each stamped with the time its first byte arrived, or
    the first after its last lone carriage return: a progress line rewritten
    in place ends so, and what follows is what the line says."""
    pending = b""
    first_byte_time = None
    rewritten = False
    while True:
        chunk = os.read(stream.fileno(), 4096)
        now = time.time()
        if not chunk:
            break
        for piece in chunk.splitlines(keepends=True):
            if not pending or (rewritten and not piece.startswith(b"\n")):
                first_byte_time = now
            pending += piece
            rewritten = pending.endswith(b"\r")
            if pending.endswith(b"\n"):
                text = pending.decode(errors="replace").rstrip("\r\n")
                run.lines.append(Line(first_byte_time, text))
                pending = b""
    if pending:
        run.lines.append(Line(first_byte_time, pending.decode(errors="replace")))


def boot(kernel, initramfs, boots, work, timeout, machine=None, kernel_arguments="", memory_mb=256):
    """Runs a scenario: boots[i] is the shell script of boot i + 1 (prepended
    with the guest's helpers). The guest powers off after a boot's script
    ends, or boots again when something restarts it; a boot without a script
    powers off at once. Returns the Run; stops QEMU after timeout seconds."""
    program = qemu_program()
    work = pathlib.Path(work)
    if work.exists():
        shutil.rmtree(work)
    scenario_dir = work / "disk"
    (scenario_dir / "scenario").mkdir(parents=True)
    (scenario_dir / "state").mkdir()
    helpers = (GUEST_DIR / "helpers.sh").read_text()
    for number, script in enumerate(boots, 1):
        (scenario_dir / "scenario" / f"boot{number}").write_text(helpers + "\n" + script)
    disk = work / "disk.img"
    make_disk(disk, scenario_dir)
    # A socket's path has at most 107 bytes: a short one of its own.
    socket_dir = pathlib.Path(tempfile.mkdtemp(prefix="halvoric-qmp-"))
    qmp_path = socket_dir / "qmp"
    command = [
        program,
        *(machine or Q35_WATCHDOGS),
        "-accel", "tcg",
        "-m", str(memory_mb),
        "-smp", "1",
        "-nodefaults",
        "-no-user-config",
        "-nographic",
        "-serial", "stdio",
        "-action", "watchdog=reset",
        "-qmp", f"unix:{qmp_path},server=on,wait=off",
        "-S",
        "-kernel", str(kernel),
        "-initrd", str(initramfs),
        "-append", f"{KERNEL_ARGUMENTS} {kernel_arguments}".strip(),
        "-drive", f"file={str(disk).replace(',', ',,')},if=virtio,format=raw,cache=unsafe",
    ]
    (work / "command").write_text(" ".join(command) + "\n")
    run = Run()
    stderr = open(work / "qemu.stderr", "w+")
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=stderr)
    console = threading.Thread(target=read_console, args=(process.stdout, run), daemon=True)
    console.start()
    qmp = None
    try:
        deadline = time.monotonic() + 30
        while not qmp_path.exists():
            if process.poll() is not None or time.monotonic() > deadline:
                break
            time.sleep(0.02)
        if process.poll() is not None or not qmp_path.exists():
            stderr.seek(0)
            raise RuntimeError(f"QEMU did not start: {stderr.read().strip()[-600:]}")
        qmp = Qmp(qmp_path, run.events.append)
        run.started = time.time()
        qmp.execute("cont")
        try:
            run.exit_status = process.wait(timeout)
        except subprocess.TimeoutExpired:
            run.timed_out = True
            process.kill()
            run.exit_status = process.wait()
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        console.join(5)
        if qmp:
            qmp.reader.join(2)
            qmp.close()
        run.ended = time.time()
        stderr.seek(0)
        run.qemu_errors = stderr.read().strip()
        stderr.close()
        shutil.rmtree(socket_dir, ignore_errors=True)
    (work / "transcript").write_text(run.transcript())
    return run

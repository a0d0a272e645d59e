#!/usr/bin/env python3
"""The QEMU guest for tests against the kernel's real watchdog drivers.

usage: guest.py prepare <build dir> <image dir>
           fetches the kernel (cached), builds the initramfs with the build's
           programs; exits 77 saying why where QEMU or the kernel cannot be had
       guest.py run <image dir> [--timeout S] [--machine ARGS] <boot 1 script> [<boot 2 script> ...]
           boots the guest once with those scripts and prints what the host saw

Each boot runs its script (helpers.sh is put before it) and powers off when
it ends; a watchdog's restart leads into the next boot's script. Nothing here
opens a watchdog or loads a driver on this machine: only the guest does.
"""
import argparse
import json
import pathlib
import shlex
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import initramfs  # noqa: E402
import kernel  # noqa: E402
import machine  # noqa: E402

SKIP = 77


class Image:
    """A prepared guest: kernel and initramfs, or the reason there is none."""

    def __init__(self, directory):
        self.directory = pathlib.Path(directory)
        unavailable = self.directory / "unavailable"
        if unavailable.is_file():
            raise machine.Unavailable(unavailable.read_text().strip())
        description = self.directory / "image.json"
        if not description.is_file():
            raise RuntimeError(f"no guest image in {self.directory}: run guest.py prepare first")
        self.meta = json.loads(description.read_text())
        self.kernel = self.meta["kernel"]
        self.initramfs = self.directory / "initramfs.cpio"
        self.programs = self.meta["programs"]

    def boot(self, boots, work, timeout, **options):
        return machine.boot(self.kernel, self.initramfs, boots, work, timeout, **options)


def prepare(build_dir, image_dir):
    image_dir = pathlib.Path(image_dir)
    image_dir.mkdir(parents=True, exist_ok=True)
    for stale in ("unavailable", "image.json"):
        (image_dir / stale).unlink(missing_ok=True)
    started = time.monotonic()
    try:
        machine.qemu_program()
        guest_kernel = kernel.fetch(initramfs.MODULES)
    except (machine.Unavailable, kernel.Unavailable) as reason:
        (image_dir / "unavailable").write_text(f"{reason}\n")
        print(f"guest: SKIPPED: {reason}")
        return SKIP
    fetched = time.monotonic()
    programs = initramfs.build(image_dir / "initramfs.cpio", guest_kernel, build_dir)
    meta = {"kernel": str(guest_kernel.vmlinux), "version": guest_kernel.version, "programs": programs}
    (image_dir / "image.json").write_text(json.dumps(meta, indent=1) + "\n")
    size = (image_dir / "initramfs.cpio").stat().st_size
    print(f"guest: kernel {guest_kernel.version} from {guest_kernel.directory} in {fetched - started:.1f} s")
    print(f"guest: initramfs {size / 1e6:.1f} MB with {', '.join(programs) or 'no program'} "
          f"in {time.monotonic() - fetched:.1f} s")
    return 0


def main():
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    commands = parser.add_subparsers(dest="command", required=True)
    prepare_command = commands.add_parser("prepare")
    prepare_command.add_argument("build_dir")
    prepare_command.add_argument("image_dir")
    run_command = commands.add_parser("run")
    run_command.add_argument("image_dir")
    run_command.add_argument("--timeout", type=float, default=60)
    run_command.add_argument("--machine", help="QEMU's machine options instead of q35's three watchdogs")
    run_command.add_argument("--append", default="", help="more kernel arguments")
    run_command.add_argument("scripts", nargs="+")
    arguments = parser.parse_args()
    if arguments.command == "prepare":
        return prepare(arguments.build_dir, arguments.image_dir)
    try:
        image = Image(arguments.image_dir)
    except machine.Unavailable as reason:
        print(f"guest: SKIPPED: {reason}")
        return SKIP
    run = image.boot(
        arguments.scripts,
        pathlib.Path(arguments.image_dir) / "run",
        arguments.timeout,
        machine=shlex.split(arguments.machine) if arguments.machine else None,
        kernel_arguments=arguments.append,
    )
    sys.stdout.write(run.transcript())
    return 0 if not run.timed_out else 1


if __name__ == "__main__":
    sys.exit(main())

"""The guest's initramfs, made by hand: busybox and its applets, the kernel's
modules with a modules.dep for busybox's modprobe, the programs and libraries
taken from a build tree with every library ldd names, and /init.

The programs are laid out as installed under the prefix /opt/halvoric: the
card check in bin/, its launcher on the kernel's watchdogs beside it, and the
card library where that launcher looks for it.
"""
import os
import pathlib
import re
import shutil
import stat
import subprocess

GUEST_DIR = pathlib.Path(__file__).resolve().parent
PROGRAM_ROOT = "opt/halvoric"
PROGRAM = "bin/halvoric-cardcheck"
# The launcher is configured for the install; it names its library's
# directory relative to itself.
LAUNCHER = "packaging/halvoric-cardcheck-kernel"
LIBRARY = "bin/kernel/libtravosk.so"
LAUNCHER_LIBRARY_DIR = re.compile(r"^library_dir=\$here/(\S+)$", re.MULTILINE)
# The modules /init loads for the disk that keeps the state across restarts
# (crc32c for ext4's checksums), and the watchdogs the scenarios load: q35's
# i6300esb card and its chipset's TCO timer (lpc_ich makes the device that
# iTCO_wdt drives), softdog, and ib700 for the pc machine.
DISK_MODULES = ["virtio_pci", "virtio_blk", "crc32c_generic", "ext4"]
WATCHDOG_MODULES = ["i6300esb", "softdog", "lpc_ich", "iTCO_wdt", "ib700wdt"]
MODULES = DISK_MODULES + WATCHDOG_MODULES
# The user without access to the watchdogs: /dev/watchdog* belong to root.
USER = ("tester", 1000)


class Archive:
    """A cpio archive in the "newc" format the kernel unpacks."""

    def __init__(self):
        self.entries = {}

    def add(self, path, mode, data=b""):
        path = path.strip("/")
        parent = os.path.dirname(path)
        if parent and parent not in self.entries:
            self.add(parent, stat.S_IFDIR | 0o755)
        self.entries[path] = (mode, data)

    def file(self, path, data, executable=False):
        self.add(path, stat.S_IFREG | (0o755 if executable else 0o644), data)

    def copy(self, path, source):
        data = pathlib.Path(source).read_bytes()
        # A configured script (the launcher) has lost its mode on the way.
        executable = os.access(source, os.X_OK) or data.startswith(b"#!")
        self.file(path, data, executable)

    def symlink(self, path, target):
        self.add(path, stat.S_IFLNK | 0o777, target.encode())

    def directory(self, path, mode=0o755):
        self.add(path, stat.S_IFDIR | mode)

    def write(self, out):
        with open(out, "wb") as stream:
            for number, (path, (mode, data)) in enumerate(sorted(self.entries.items()), 1):
                self._entry(stream, number, path, mode, data)
            self._entry(stream, 0, "TRAILER!!!", 0, b"")

    @staticmethod
    def _entry(stream, inode, name, mode, data):
        name = name.encode() + b"\0"
        links = 2 if stat.S_ISDIR(mode) else 1
        fields = [inode, mode, 0, 0, links, 0, len(data), 0, 0, 0, 0, len(name), 0]
        header = b"070701" + b"".join(b"%08X" % field for field in fields)
        stream.write(header + name)
        stream.write(b"\0" * (-(len(header) + len(name)) % 4))
        stream.write(data)
        stream.write(b"\0" * (-len(data) % 4))


def is_elf(path):
    with open(path, "rb") as stream:
        return stream.read(4) == b"\x7fELF"


def shared_libraries(path):
    """The libraries ldd names for an ELF file, with the program interpreter."""
    result = subprocess.run(["ldd", str(path)], capture_output=True, text=True)
    if result.returncode != 0 and "not a dynamic executable" in (result.stdout + result.stderr):
        return []
    libraries = []
    for line in result.stdout.splitlines():
        parts = line.split()
        if "=>" in parts:
            target = parts[parts.index("=>") + 1]
            if target == "not":
                raise RuntimeError(f"{path}: {line.strip()}")
            if target.startswith("/"):
                libraries.append(target)
        elif parts and parts[0].startswith("/"):
            libraries.append(parts[0])
    return libraries


def add_with_libraries(archive, path, source, added):
    archive.copy(path, source)
    if not is_elf(source):
        return
    for library in shared_libraries(source):
        if library in added:
            continue
        added.add(library)
        real = os.path.realpath(library)
        # The library under the name the loader asks for, and the file it
        # links to, as on the host.
        if real != library:
            archive.symlink(library, os.path.relpath(real, os.path.dirname(library)))
        archive.copy(real, real)


def program_files(build_dir):
    """{place under the prefix: file in the build tree} for what the build
    has of the card check, its launcher and the kernel's card library."""
    build_dir = pathlib.Path(build_dir)
    files = {}
    if (build_dir / PROGRAM).is_file():
        files[PROGRAM] = build_dir / PROGRAM
    launcher = build_dir / LAUNCHER
    if launcher.is_file() and (build_dir / LIBRARY).is_file():
        match = LAUNCHER_LIBRARY_DIR.search(launcher.read_text())
        if not match:
            raise RuntimeError(f"{launcher} does not say where its library is (library_dir=$here/...)")
        library_dir = os.path.normpath(os.path.join("bin", match.group(1)))
        files["bin/" + launcher.name] = launcher
        files[f"{library_dir}/libtravosk.so"] = build_dir / LIBRARY
    return files


def build(out, kernel, build_dir):
    """Writes the initramfs to out; answers the programs' places in it."""
    archive = Archive()
    for directory in ("dev", "proc", "sys", "tmp", "run", "disk", "root", "etc"):
        archive.directory(directory)
    archive.directory("tmp", 0o1777)

    busybox = shutil.which("busybox")
    if not busybox:
        raise RuntimeError("busybox is missing (busybox-static)")
    added = set()
    add_with_libraries(archive, "bin/busybox", busybox, added)
    applets = subprocess.run([busybox, "--list"], capture_output=True, text=True, check=True).stdout.split()
    for applet in applets:
        if applet != "busybox":
            archive.symlink(f"bin/{applet}", "busybox")
    for link in ("sbin", "usr/bin", "usr/sbin"):
        archive.symlink(link, "/bin")

    module_root = f"lib/modules/{kernel.version}"
    for path, _ in kernel.closure().values():
        archive.copy(f"{module_root}/{path}", kernel.modules / path)
    archive.copy(f"{module_root}/modules.dep", kernel.modules / "modules.dep")
    archive.file("etc/disk-modules", ("\n".join(DISK_MODULES) + "\n").encode())

    name, uid = USER
    passwd = f"root:x:0:0:root:/root:/bin/sh\n{name}:x:{uid}:{uid}:{name}:/tmp:/bin/sh\n"
    archive.file("etc/passwd", passwd.encode())
    archive.file("etc/group", f"root:x:0:\n{name}:x:{uid}:\n".encode())
    archive.copy("init", GUEST_DIR / "init")
    clock = pathlib.Path(out).with_name("guest-clock")
    subprocess.run(["cc", "-static", "-O2", "-o", str(clock), str(GUEST_DIR / "guest-clock.c")], check=True)
    archive.copy("bin/guest-clock", clock)

    files = program_files(build_dir)
    for place, source in sorted(files.items()):
        add_with_libraries(archive, f"{PROGRAM_ROOT}/{place}", source, added)
    archive.write(out)
    return [f"/{PROGRAM_ROOT}/{place}" for place in sorted(files)]

"""The guest's kernel: Debian's linux-image-6.1.*-amd64, fetched with
apt-get download and unpacked with dpkg-deb -x (never installed: that would
pull initramfs-tools and upgrade systemd on this machine), cached outside the
build tree, one directory per kernel version.

A cache entry holds the uncompressed kernel (vmlinux: booted directly through
its PVH entry, which skips the decompressor, about 3.5 s per boot under TCG)
and the modules the guest needs with their dependencies, with a modules.dep
for them (the package ships none: dpkg's postinst runs depmod).
"""
import json
import lzma
import os
import pathlib
import re
import shutil
import struct
import subprocess
import tempfile

# The generic kernel: the cloud flavour lacks i6300esb and iTCO_wdt.
META_PACKAGE = "linux-image-amd64"
PACKAGE = re.compile(r"^linux-image-(6\.1\.[0-9]+-[0-9]+-amd64)$")
XZ_MAGIC = b"\xfd7zXZ\x00"


class Unavailable(Exception):
    """The kernel cannot be had here; the message says why."""


def cache_root():
    configured = os.environ.get("HALVORIC_GUEST_CACHE")
    if configured:
        return pathlib.Path(configured)
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return pathlib.Path(base) / "halvoric-guest"


def modinfo(path):
    """The key=value strings of a module's .modinfo section (64-bit ELF)."""
    data = path.read_bytes()
    if data[:4] != b"\x7fELF" or data[4] != 2:
        raise ValueError(f"{path} is not a 64-bit ELF module")
    section_offset = struct.unpack_from("<Q", data, 0x28)[0]
    entry_size, count, names_index = struct.unpack_from("<HHH", data, 0x3A)
    sections = [
        struct.unpack_from("<IIQQQQIIQQ", data, section_offset + i * entry_size) for i in range(count)
    ]
    names_offset = sections[names_index][4]
    for name_offset, _, _, _, offset, size, *_ in sections:
        end = data.index(b"\0", names_offset + name_offset)
        if data[names_offset + name_offset : end] == b".modinfo":
            fields = data[offset : offset + size].split(b"\0")
            return [field.decode() for field in fields if field]
    return []


def module_name(path):
    """A module's name as the kernel and modprobe spell it."""
    return path.name.split(".ko")[0].replace("-", "_")


def dependency_closure(modules_dir, wanted):
    """{name: (relative path, [dependency names])} for the wanted modules and
    everything they depend on, read from the modules themselves."""
    by_name = {module_name(p): p for p in modules_dir.rglob("*.ko*")}
    closure = {}
    pending = list(wanted)
    while pending:
        name = pending.pop()
        if name in closure:
            continue
        if name not in by_name:
            raise Unavailable(f"the kernel package has no module {name}")
        path = by_name[name]
        depends = []
        for field in modinfo(path):
            if field.startswith("depends="):
                depends = [d.replace("-", "_") for d in field[len("depends=") :].split(",") if d]
        closure[name] = (path.relative_to(modules_dir).as_posix(), depends)
        pending.extend(depends)
    return closure


def modules_dep(closure):
    """modules.dep's text: each module, then all it needs, nearest last, as
    modprobe loads them from the end of the line backwards."""

    def needs(name, seen):
        order = []
        for dependency in closure[name][1]:
            if dependency not in seen:
                seen.add(dependency)
                order.extend(needs(dependency, seen))
                order.append(dependency)
        return order

    lines = []
    for name in sorted(closure):
        order = needs(name, set())
        paths = [closure[d][0] for d in reversed(order)]
        lines.append(f"{closure[name][0]}: {' '.join(paths)}".rstrip())
    return "\n".join(lines) + "\n"


def extract_vmlinux(vmlinuz, out):
    """The uncompressed kernel from a bzImage whose payload is an xz stream."""
    data = vmlinuz.read_bytes()
    start = data.find(XZ_MAGIC)
    if start < 0:
        raise Unavailable(f"{vmlinuz} holds no xz stream")
    decompressor = lzma.LZMADecompressor(format=lzma.FORMAT_XZ)
    kernel = decompressor.decompress(data[start:])
    if not decompressor.eof or kernel[:4] != b"\x7fELF":
        raise Unavailable(f"{vmlinuz}: the xz stream does not hold an ELF kernel")
    out.write_bytes(kernel)


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


def current_package():
    """The package linux-image-amd64 points to, after refreshing apt's lists
    when they do not know it (root only)."""
    for attempt in range(2):
        result = run(["apt-cache", "depends", META_PACKAGE])
        for line in result.stdout.splitlines():
            field = line.strip().split(":", 1)
            if len(field) == 2 and field[0] == "Depends" and PACKAGE.match(field[1].strip()):
                return field[1].strip()
        if attempt == 0 and os.geteuid() == 0:
            run(["apt-get", "update", "-q"])
    raise Unavailable(f"apt-cache knows no {META_PACKAGE} depending on a linux-image-6.1.*-amd64 package")


class Kernel:
    def __init__(self, directory):
        self.directory = directory
        self.meta = json.loads((directory / "kernel.json").read_text())
        self.version = self.meta["version"]
        self.vmlinux = directory / "vmlinux"
        self.modules = directory / "modules"

    def closure(self):
        return {name: tuple(entry) for name, entry in self.meta["modules"].items()}


def cached(wanted):
    """The newest cache entry that has every wanted module, or None."""
    root = cache_root()
    if not root.is_dir():
        return None
    entries = [d for d in root.iterdir() if (d / "kernel.json").is_file()]
    for directory in sorted(entries, key=version_key, reverse=True):
        kernel = Kernel(directory)
        if set(wanted) <= set(kernel.meta["modules"]) and kernel.vmlinux.is_file():
            return kernel
    return None


def version_key(directory):
    return [int(part) if part.isdigit() else part for part in re.split(r"[.-]", directory.name)]


def fetch(wanted, log=print):
    """A kernel with the wanted modules: from the cache, else downloaded."""
    kernel = cached(wanted)
    if kernel:
        return kernel
    for tool in ("apt-get", "apt-cache", "dpkg-deb"):
        if not shutil.which(tool):
            raise Unavailable(f"{tool} is missing: the guest's kernel comes from Debian's package")
    package = current_package()
    version = PACKAGE.match(package).group(1)
    root = cache_root()
    root.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(dir=root) as work:
        work = pathlib.Path(work)
        log(f"guest: downloading {package}")
        result = run(["apt-get", "download", package], cwd=work)
        if result.returncode != 0 and os.geteuid() == 0:
            # Lists older than the mirror name a file it no longer has.
            run(["apt-get", "update", "-q"])
            result = run(["apt-get", "download", package], cwd=work)
        debs = list(work.glob("*.deb"))
        if result.returncode != 0 or not debs:
            raise Unavailable(f"apt-get download {package} failed: {result.stderr.strip()[-400:]}")
        unpacked = work / "root"
        result = run(["dpkg-deb", "-x", str(debs[0]), str(unpacked)])
        if result.returncode != 0:
            raise Unavailable(f"dpkg-deb -x {debs[0].name} failed: {result.stderr.strip()}")
        entry = work / "entry"
        entry.mkdir()
        extract_vmlinux(unpacked / "boot" / f"vmlinuz-{version}", entry / "vmlinux")
        modules_dir = unpacked / "lib" / "modules" / version
        closure = dependency_closure(modules_dir, wanted)
        for path, _ in closure.values():
            target = entry / "modules" / path
            target.parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(modules_dir / path, target)
        (entry / "modules" / "modules.dep").write_text(modules_dep(closure))
        meta = {"version": version, "package": package, "deb": debs[0].name, "modules": closure}
        (entry / "kernel.json").write_text(json.dumps(meta, indent=1, sort_keys=True) + "\n")
        destination = root / version
        if destination.exists():
            shutil.rmtree(destination)
        entry.rename(destination)
    log(f"guest: kernel {version} cached in {destination}")
    return Kernel(destination)

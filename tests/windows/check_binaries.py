#!/usr/bin/env python3
"""Static checks of a Windows build's binaries, for the i686 build whose
programs cannot run here as much as for x86_64:

- each file is a PE32 for i386 (x86) or a PE32+ for x86-64 (x64);
- each imports Windows' own DLLs only (the runtimes are linked in);
- each program carries its version resource and an asInvoker manifest
  without a UTF-8 active code page;
- the simulated TRAVOSK.dll exports exactly the operations of travosk.h,
  under their plain names, as does travosk.def;
- on x86, each export removes its own arguments from the stack: every
  return in it is `ret $N`, N being four bytes per argument (__stdcall).

usage: check_binaries.py <x86|x64> <objdump> <windres> <travosk.h> <travosk.def> <TRAVOSK.dll> <program.exe>...
"""
import re
import subprocess
import sys

SYSTEM_DLLS = {
    "kernel32.dll", "msvcrt.dll", "user32.dll", "gdi32.dll", "comctl32.dll", "advapi32.dll",
    "winmm.dll", "shell32.dll", "ole32.dll", "oleaut32.dll", "uxtheme.dll", "dwmapi.dll",
    "shlwapi.dll", "comdlg32.dll", "ucrtbase.dll", "ntdll.dll", "bcrypt.dll", "ws2_32.dll",
}
FORMATS = {"x86": "pei-i386", "x64": "pei-x86-64"}

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def operations(header):
    """Name and argument count of each operation, from the X-macro list."""
    text = open(header, encoding="utf-8").read()
    body = text[text.index("#define TRAVOSK_OPERATIONS(X)"):]
    body = body[:body.index("\n\n")].replace("\\\n", " ")
    found = {}
    for name, params in re.findall(r"X\(\s*[\w ]+,\s*(\w+),\s*\(([^)]*)\)", body):
        found[name] = 0 if params.strip() in ("", "void") else params.count(",") + 1
    return found


def def_exports(path):
    names, exports = [], False
    for line in open(path, encoding="utf-8"):
        line = line.split(";")[0].strip()
        if line == "EXPORTS":
            exports = True
        elif exports and line:
            names.append(line.split()[0])
    return names


def private_headers(objdump, path):
    return run(objdump, "-p", path)


def check_format(objdump, arch, path):
    header = run(objdump, "-f", path)
    if "file format " + FORMATS[arch] not in header:
        fail(f"{path}: not {FORMATS[arch]}: {header.strip()}")


def check_imports(headers, path):
    for dll in re.findall(r"DLL Name: (\S+)", headers):
        if dll.lower() not in SYSTEM_DLLS and not dll.lower().startswith("api-ms-win-"):
            fail(f"{path} imports {dll}, which is not part of Windows")


def check_resources(windres, path):
    resources = run(windres, "-i", path, "-O", "rc")
    if "VERSIONINFO" not in resources:
        fail(f"{path} has no version resource")
    if path.endswith(".exe"):
        if 'level=""asInvoker""' not in resources:
            fail(f"{path} has no asInvoker manifest")
        if "activeCodePage" in resources:
            fail(f"{path} sets an active code page")


def exports(headers):
    """Export name -> RVA, from objdump -p."""
    base = int(re.search(r"^ImageBase\s+([0-9a-fA-F]+)", headers, re.M).group(1), 16)
    rvas = {int(index): int(rva, 16)
            for index, rva in re.findall(r"\[\s*(\d+)\] \+base\[\s*\d+\] ([0-9a-fA-F]+) Export RVA", headers)}
    table = headers[headers.index("[Ordinal/Name Pointer] Table"):]
    names = {}
    for index, name in re.findall(r"\[\s*(\d+)\] (\S+)", table.split("\n\n")[0]):
        names[name] = rvas[int(index)]
    return base, names


def returns_of(objdump, dll, start, seen):
    """The bytes each return pops, from the function at `start` to the next
    symbol, and in the functions it ends with a jump to (a tail call: the
    simulator's member functions, __thiscall, pop their own stack arguments
    as the export would)."""
    if start in seen or len(seen) > 8:
        return []
    seen.add(start)
    listing = run(objdump, "-d", "--no-show-raw-insn", f"--start-address={start:#x}",
                  f"--stop-address={start + 4096:#x}", dll)
    lines = listing[listing.index(f"\n{start:08x} <"):].strip().splitlines()
    name = re.match(r"^[0-9a-f]+ <([^>]+)>:", lines[0]).group(1)
    returns = []
    for line in lines[1:]:
        if re.match(r"^[0-9a-f]+ <", line):
            break  # the next function
        match = re.search(r"\tret\s*(\$0x[0-9a-f]+)?", line)
        if match:
            returns.append(int(match.group(1)[1:], 16) if match.group(1) else 0)
        jump = re.search(r"\tjmp\s+([0-9a-f]+) <([^>]+)>", line)
        if jump and not jump.group(2).startswith(name + "+") and ".cold" not in jump.group(2):
            returns += returns_of(objdump, dll, int(jump.group(1), 16), seen)
    return returns


def check_stack_cleanup(objdump, dll, base, rva, name, arguments):
    """Every return the export reaches pops its arguments."""
    returns = returns_of(objdump, dll, base + rva, set())
    expected = 4 * arguments
    if not returns:
        fail(f"{name}: no return found")
    elif any(popped != expected for popped in returns):
        fail(f"{name}: returns with ret {returns}, expected ret ${expected} (__stdcall, {arguments} arguments)")


def main():
    arch, objdump, windres, header, def_file, dll, *programs = sys.argv[1:]
    contract = operations(header)
    if len(contract) != 17:
        fail(f"travosk.h lists {len(contract)} operations, not 17")
    if sorted(def_exports(def_file)) != sorted(contract):
        fail(f"travosk.def lists {sorted(def_exports(def_file))}, travosk.h {sorted(contract)}")

    for path in [dll, *programs]:
        check_format(objdump, arch, path)
        check_imports(private_headers(objdump, path), path)
        check_resources(windres, path)

    base, exported = exports(private_headers(objdump, dll))
    if sorted(exported) != sorted(contract):
        fail(f"TRAVOSK.dll exports {sorted(exported)}, travosk.h lists {sorted(contract)}")
    if arch == "x86":
        for name, arguments in contract.items():
            if name in exported:
                check_stack_cleanup(objdump, dll, base, exported[name], name, arguments)

    checked = len(programs) + 1
    print(f"{arch}: {checked} files, {len(exported)} exports checked; {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Prints what a Windows shortcut (.lnk) starts, one field a line:
target=, arguments=, workdir=. Reads only what the installer writes: the
target's local path from the link information, and the string data.
usage: msi_shortcut.py <file.lnk>"""
import struct
import sys

HAS_ID_LIST, HAS_LINK_INFO, HAS_NAME, HAS_RELATIVE_PATH = 0x1, 0x2, 0x4, 0x8
HAS_WORKING_DIR, HAS_ARGUMENTS, HAS_ICON_LOCATION, IS_UNICODE = 0x10, 0x20, 0x40, 0x80


def c_string(data, offset, encoding='cp1252'):
    return data[offset:data.index(b'\0', offset)].decode(encoding)


def read(path):
    data = open(path, 'rb').read()
    header_size, = struct.unpack_from('<I', data, 0)
    if header_size != 0x4C:
        raise ValueError(f'{path}: not a shortcut')
    flags, = struct.unpack_from('<I', data, 0x14)
    offset = header_size
    if flags & HAS_ID_LIST:
        size, = struct.unpack_from('<H', data, offset)
        offset += 2 + size
    fields = {'target': '', 'arguments': '', 'workdir': ''}
    if flags & HAS_LINK_INFO:
        size, = struct.unpack_from('<I', data, offset)
        info_flags, = struct.unpack_from('<I', data, offset + 8)
        base_path, = struct.unpack_from('<I', data, offset + 16)
        suffix, = struct.unpack_from('<I', data, offset + 24)
        if info_flags & 1:  # VolumeIDAndLocalBasePath
            fields['target'] = c_string(data, offset + base_path) + c_string(data, offset + suffix)
        offset += size
    unicode = bool(flags & IS_UNICODE)
    for flag, name in ((HAS_NAME, None), (HAS_RELATIVE_PATH, None), (HAS_WORKING_DIR, 'workdir'),
                       (HAS_ARGUMENTS, 'arguments'), (HAS_ICON_LOCATION, None)):
        if not flags & flag:
            continue
        count, = struct.unpack_from('<H', data, offset)
        offset += 2
        size = count * 2 if unicode else count
        text = data[offset:offset + size].decode('utf-16-le' if unicode else 'cp1252').rstrip('\0')
        offset += size
        if name:
            fields[name] = text
    return fields


if __name__ == '__main__':
    for key, value in read(sys.argv[1]).items():
        print(f'{key}={value}')

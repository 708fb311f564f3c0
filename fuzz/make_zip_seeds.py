#!/usr/bin/env python3
"""Writes the seed archives for the unpack fuzz target into the folder given.

The archives are written record by record so that they can hold what ordinary tools
refuse to make: ".." and absolute names, link entries, a wrong CRC-32, Zstandard entries.
"""
import bz2
import os
import struct
import sys
import zlib

try:
    import zstandard
except ImportError:  # the Zstandard seed is skipped without the module
    zstandard = None

STORED, DEFLATE, BZIP2, ZSTD = 0, 8, 12, 93
FILE, FOLDER, LINK = 0o100644, 0o040755, 0o120777


def compress(method, data):
    if method == STORED:
        return data
    if method == DEFLATE:
        packer = zlib.compressobj(9, zlib.DEFLATED, -15)
        return packer.compress(data) + packer.flush()
    if method == BZIP2:
        return bz2.compress(data)
    return zstandard.ZstdCompressor().compress(data)


def write_zip(path, entries):
    """entries: (name, data, method, mode[, utf8 flag, crc xor])"""
    local, central = bytearray(), bytearray()
    for name, data, method, mode, *rest in entries:
        utf8, crc_xor = (rest + [False, 0])[:2] if rest else (False, 0)
        name = name.encode("utf-8") if isinstance(name, str) else name
        packed = compress(method, data)
        crc = zlib.crc32(data) ^ crc_xor
        flags = 0x800 if utf8 else 0
        version = {STORED: 10, DEFLATE: 20, BZIP2: 46, ZSTD: 63}[method]
        offset = len(local)
        local += struct.pack("<IHHHHHIIIHH", 0x04034B50, version, flags, method, 0, 0x21, crc, len(packed),
                             len(data), len(name), 0) + name + packed
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, (3 << 8) | version, version, flags, method, 0, 0x21,
                               crc, len(packed), len(data), len(name), 0, 0, 0, 0, (mode & 0xFFFF) << 16,
                               offset) + name
    count = len(entries)
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, len(central), len(local), 0)
    with open(path, "wb") as out:
        out.write(bytes(local + central + end))


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    text = b"helper program text\n" * 40
    seeds = {
        "methods.zip": [
            ("tools/", b"", STORED, FOLDER),
            ("tools/run", text, DEFLATE, 0o100755),
            ("tools/readme.txt", b"stored", STORED, FILE),
            ("data/table.bin", bytes(range(256)) * 8, BZIP2, FILE),
        ],
        "names.zip": [
            ("caf\u00e9/men\u00fc.txt", b"utf-8 flagged", DEFLATE, FILE, True),
            (b"caf\x82/cp437.txt", b"code page 437", STORED, FILE),
            ("./a//b/./c.txt", b"odd but inside", STORED, FILE),
        ],
        "parent.zip": [("inside.txt", b"ok", STORED, FILE), ("../escape.txt", b"out", STORED, FILE),
                       ("a/../../deeper.txt", b"out", DEFLATE, FILE)],
        "absolute.zip": [("/abs.txt", b"out", STORED, FILE), ("C:/drive.txt", b"out", STORED, FILE),
                         ("a\\b.txt", b"out", STORED, FILE)],
        "link.zip": [("link", b"..", STORED, LINK), ("link/through.txt", b"out", STORED, FILE)],
        # The fuzz target plants links named "linked" (a folder) and "linked.txt" (a file).
        "planted.zip": [("linked.txt", b"replaces the link", DEFLATE, FILE), ("linked/", b"", STORED, FOLDER),
                        ("linked/through.txt", b"out", STORED, FILE)],
        "crc.zip": [("good.txt", text, DEFLATE, FILE), ("bad.txt", text, DEFLATE, FILE, False, 0x5A5A)],
        "modes.zip": [("setuid", b"x", STORED, 0o104755), ("sticky/", b"", STORED, 0o041777),
                      ("same", b"file", STORED, FILE), ("same/", b"", STORED, FOLDER)],
    }
    if zstandard is not None:
        seeds["zstd.zip"] = [("z/data.txt", text, ZSTD, FILE)]
    for name, entries in seeds.items():
        write_zip(os.path.join(folder, name), entries)


if __name__ == "__main__":
    main()

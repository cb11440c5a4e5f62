#!/usr/bin/env python3
"""Checks the project's PE version reader against pefile, an independent reader.

Usage: pefile-agrees.py VERSIONDUMP FIXTURE_DIR

For every .exe in FIXTURE_DIR, the line that VERSIONDUMP prints must equal the
line built here from pefile's view of the same file, with the lookup rules of
the Windows version functions: the first translation pair chooses the string
table, keys compare without regard to case.
"""
import os
import re
import struct
import subprocess
import sys

import pefile


def version(ms, ls):
    return f"{ms >> 16}.{ms & 0xffff}.{ls >> 16}.{ls & 0xffff}"


def text(raw):
    # pefile writes characters outside the BMP as escaped surrogate halves.
    value = raw.decode("utf-8")
    return re.sub(
        r"\\u(d[89ab][0-9a-f]{2})\\u(d[c-f][0-9a-f]{2})",
        lambda m: (b"\\u" + m.group(1).encode() + b"\\u" + m.group(2).encode())
        .decode("unicode_escape")
        .encode("utf-16", "surrogatepass")
        .decode("utf-16"),
        value,
    )


def first_translation(pe, var):
    # pefile keeps only the last pair of a translation table; the first is
    # read from the table's own bytes, located through pefile's structure.
    offset = var.get_file_offset()
    key_end = offset + 6 + (len("Translation") + 1) * 2
    value_at = (key_end + 3) & ~3
    data = pe.__data__[value_at : value_at + var.ValueLength]
    if len(data) < 4:
        return None
    language, code_page = struct.unpack_from("<HH", data)
    pairs = [struct.unpack_from("<HH", data, i) for i in range(0, len(data) - 3, 4)]
    last = var.entry[b"Translation"].split()
    assert (int(last[0], 16), int(last[1], 16)) == pairs[-1], "table misread"
    return f"{language:04X}{code_page:04X}"


def pefile_line(path):
    name = os.path.basename(path)
    fixed = "file=none product=none"
    translation = None
    tables = {}
    try:
        pe = pefile.PE(path)
    except (pefile.PEFormatError, FileNotFoundError):
        pe = None
    if pe is not None:
        for info in getattr(pe, "VS_FIXEDFILEINFO", [])[:1]:
            fixed = (
                f"file={version(info.FileVersionMS, info.FileVersionLS)} "
                f"product={version(info.ProductVersionMS, info.ProductVersionLS)}"
            )
        for group in getattr(pe, "FileInfo", []):
            for entry in group:
                if entry.Key == b"VarFileInfo":
                    for var in entry.Var:
                        if b"Translation" in var.entry and translation is None:
                            translation = first_translation(pe, var)
                elif entry.Key == b"StringFileInfo":
                    for table in entry.StringTable:
                        tables.setdefault(table.LangID.decode().upper(), table.entries)
    strings = tables.get(translation, {}) if translation else {}

    def string(key):
        for k, v in strings.items():
            if k.decode().lower() == key.lower():
                return text(v)
        return ""

    return (
        f"{name}: {fixed} translation={translation or 'none'} "
        f'ProductName="{string("ProductName")}" CompanyName="{string("CompanyName")}"'
    )


def main():
    dump, folder = sys.argv[1], sys.argv[2]
    files = sorted(os.path.join(folder, f) for f in os.listdir(folder) if f.endswith(".exe"))
    files.append(os.path.join(folder, "missing.exe"))
    ours = subprocess.run([dump, *files], check=True, capture_output=True).stdout.decode("utf-8")
    ours = ours.replace("\r", "").splitlines()
    theirs = [pefile_line(f) for f in files]
    failed = False
    for mine, other in zip(ours, theirs):
        if mine != other:
            failed = True
            print(f"differ:\n  ours:   {mine}\n  pefile: {other}")
        else:
            print(f"agree:  {mine}")
    if len(ours) != len(theirs):
        print(f"{len(ours)} lines from the reader for {len(theirs)} files")
        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

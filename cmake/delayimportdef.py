#!/usr/bin/env python3
"""Writes a module-definition (.def) file for dlltool --output-delaylib from a
mingw-w64 import library, so that the delay-import library offers exactly the
functions of the normal one, under the same symbols and import names.

Usage: delayimportdef.py NM OBJDUMP IMPORT_LIBRARY DLL_NAME OUTPUT_DEF

Each member of an import library made by dlltool carries one function: its
link symbol (nm, "T") and the name it has in the DLL (the hint/name entry in
.idata$6). Data imports (no "T" symbol) and imports by ordinal (no .idata$6)
cannot be delay-loaded and are left out: a program that used one would fail
to link rather than quietly load the DLL early.
"""
import re
import subprocess
import sys


def members_of(lines, header):
    """Splits tool output into {member: [lines]} at member headers."""
    members = {}
    current = None
    for line in lines:
        match = header.match(line)
        if match:
            current = match.group(1)
            members.setdefault(current, [])
        elif current is not None:
            members[current].append(line)
    return members


def main():
    nm, objdump, library, dll, output = sys.argv[1:6]
    i386 = "i686" in nm or "i386" in nm

    nm_out = subprocess.run([nm, "-g", library], check=True, capture_output=True,
                            text=True).stdout.splitlines()
    symbols = {}
    for member, lines in members_of(nm_out, re.compile(r"^(\S+\.o):$")).items():
        for line in lines:
            parts = line.split()
            if len(parts) == 3 and parts[1] == "T":
                symbols[member] = parts[2]

    dump = subprocess.run([objdump, "-s", "-j", ".idata$6", library], check=True,
                          capture_output=True, text=True).stdout.splitlines()
    names = {}
    for member, lines in members_of(dump, re.compile(r"^(\S+\.o):\s+file format")).items():
        data = bytearray()
        for line in lines:
            match = re.match(r"^ [0-9a-f]{4,} ((?:[0-9a-f]{2,8} ){1,4})", line)
            if match:
                data += bytes.fromhex(match.group(1).replace(" ", ""))
        if len(data) > 2:
            names[member] = data[2:].split(b"\0", 1)[0].decode("ascii")

    entries = []
    for member, symbol in sorted(symbols.items()):
        name = names.get(member)
        if not name:
            continue
        # dlltool adds the i386 leading underscore itself.
        if i386 and symbol.startswith("_"):
            symbol = symbol[1:]
        entries.append(symbol if symbol == name else f"{symbol} == {name}")
    if not entries:
        sys.exit(f"{library}: no functions found")

    with open(output, "w", encoding="ascii") as out:
        out.write(f"LIBRARY {dll}\nEXPORTS\n")
        for entry in entries:
            out.write(f"    {entry}\n")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Where the bytes of a Windows program go: its size as built (stripped) and
its size by component, summed from the input sections that the GNU linker map
beside it (PROGRAM.exe.map, written by -Wl,-Map) lists as kept.

Usage: sizereport.py [--budget BYTES] PROGRAM.exe...
  --budget BYTES  fail when the first program (the setup) is larger, or when
                  it lost a part it must keep (KEPT below): the setup's size
                  goal, so that a regression stops the build that causes it,
                  and no cut may cost what users need

The components are named after the archives and objects the sections come
from; what the map does not list (the PE headers, section alignment) is the
rest. Sections without file contents (.bss) and debugging
sections (absent from a stripped program) are not counted.
"""
import os
import re
import sys

# First match wins; each pattern is searched in the input file's path.
COMPONENTS = [
    (r"libQt5Core\.a|libQt6Core\.a", "QtCore"),
    (r"libQt5Gui\.a|libQt6Gui\.a", "QtGui"),
    (r"libQt5Widgets\.a|libQt6Widgets\.a", "QtWidgets"),
    (r"libqwindows\.a|libQt5\w+Support\.a", "windows platform plugin and its support libraries"),
    (r"libqwindowsvistastyle\.a", "windowsvista style"),
    (r"libqtpcre2\.a", "PCRE2"),
    (r"libqtharfbuzz\.a", "harfbuzz"),
    (r"libqtlibpng\.a", "libpng"),
    (r"libstdc\+\+\.a|libsupc\+\+\.a", "libstdc++"),
    (r"/lib(gcc|gcc_eh|mingw\w*|msvcrt\w*|ucrt\w*|moldname|winpthread|pthread)\.a"
     r"|/crt\w*\.o|/dllcrt\w*\.o|/crtbegin\.o|/crtend\.o", "C runtime"),
    (r"-w64-mingw32/lib/(\.\./lib/)?lib\w+\.a|^dll stuff$|delayimports/",
     "DLL imports and GUIDs"),
    (r"stdsoap2|[/(]dom\.cpp", "gSOAP runtime"),
    (r"[/(]soap\w+\.cpp", "gSOAP generated code"),
    (r"qrc_\w*(image|art|icon)\w*\.cpp", "images"),
    (r"qrc_\w*(translation|catalog|\.qm)\w*\.cpp", "translations"),
    (r"qrc_", "other resources"),
    (r"\.rc\.(obj|o)\b|\.res\b", "Windows resources (icon, manifest, version)"),
]

# What the setup must keep whatever it weighs: screen readers read the dialog
# through the UI Automation bridge and the accessible widgets; the
# windowsvista style draws it as Windows draws its own dialogs.
KEPT = [
    (r"qwindowsuia\w*\.o\)", "the UI Automation bridge"),
    (r"libQt5Widgets\.a\((qaccessiblewidget\w*|simplewidgets|complexwidgets)\.o\)",
     "the accessible widgets"),
    (r"libqwindowsvistastyle\.a", "the windowsvista style"),
]

INPUT = re.compile(r"^ (\S+)\s+0x([0-9a-fA-F]+)\s+0x([0-9a-fA-F]+)\s+(\S.*)$")
INPUT_CONTINUED = re.compile(r"^\s+0x([0-9a-fA-F]+)\s+0x([0-9a-fA-F]+)\s+(\S.*)$")
NAME_ONLY = re.compile(r"^ (\S+)$")
OUTPUT_SECTION = re.compile(r"^(\.\S+|\S+)(\s+0x[0-9a-fA-F]+\s+0x[0-9a-fA-F]+.*)?$")
UNCOUNTED = re.compile(r"^\.(bss|tbss|debug|zdebug|stab)|^COMMON$")


def component(path):
    for pattern, name in COMPONENTS:
        if re.search(pattern, path):
            return name
    if re.search(r"\.(obj|o)\)?$", path) and "/usr/" not in path:
        return "the project's own code"
    return "other: " + os.path.basename(path.split("(")[0])


def kept_sections(map_path):
    """Yields (output section, input section, size, input file) for every
    input section the link kept."""
    with open(map_path, encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    try:
        start = lines.index("Linker script and memory map")
    except ValueError:
        sys.exit(f"{map_path}: not a GNU linker map")
    output = None
    pending = None
    for line in lines[start + 1:]:
        if not line.strip():
            continue
        if not line.startswith(" "):
            match = OUTPUT_SECTION.match(line)
            output = match.group(1) if match else None
            pending = None
            continue
        match = INPUT.match(line)
        if match:
            name, _, size, path = match.groups()
            pending = None
        elif pending and INPUT_CONTINUED.match(line):
            _, size, path = INPUT_CONTINUED.match(line).groups()
            name, pending = pending, None
        else:
            only = NAME_ONLY.match(line)
            pending = only.group(1) if only and only.group(1).startswith(".") else None
            continue
        if not name.startswith(".") or not output or path.startswith("load address"):
            continue
        size = int(size, 16)
        if size and not UNCOUNTED.match(output) and not UNCOUNTED.match(name):
            yield output, name, size, path


def report(program, is_setup):
    map_path = program + ".map"
    if not os.path.exists(map_path):
        sys.exit(f"{map_path}: no linker map (link with -Wl,-Map)")
    total = os.path.getsize(program)
    by_component = {}
    by_section = {}
    kept = {name: 0 for _, name in KEPT}
    for output, _, size, path in kept_sections(map_path):
        by_component[component(path)] = by_component.get(component(path), 0) + size
        by_section[output] = by_section.get(output, 0) + size
        for pattern, name in KEPT:
            if re.search(pattern, path):
                kept[name] += size
    listed = sum(by_component.values())
    rest = total - listed
    print(f"{os.path.basename(program)}: {total:,} bytes ({total / 1e6:.2f} MB) as built, stripped")
    print(f"  {'component':<52} {'bytes':>12} {'MB':>7} {'share':>6}")
    rows = sorted(by_component.items(), key=lambda item: -item[1])
    rows.append(("headers and alignment", rest))
    for name, size in rows:
        print(f"  {name:<52} {size:>12,} {size / 1e6:>7.2f} {100 * size / total:>5.1f}%")
    sections = ", ".join(f"{name} {size / 1e6:.2f}" for name, size in
                         sorted(by_section.items(), key=lambda item: -item[1]) if size >= 5000)
    print(f"  sections (MB): {sections}")
    if is_setup:
        print("  " + ", ".join(f"{name}: {size:,} bytes" for name, size in kept.items()))
    return total, [name for name, size in kept.items() if size == 0]


def main(argv):
    budget = None
    if len(argv) > 2 and argv[1] == "--budget":
        budget = int(argv[2])
        argv = argv[:1] + argv[3:]
    if len(argv) < 2:
        sys.exit(__doc__)
    results = [report(program, i == 0) for i, program in enumerate(argv[1:])]
    if budget is not None:
        setup = os.path.basename(argv[1])
        size, lost = results[0]
        if lost:
            print(f"{setup}: lost {' and '.join(lost)}")
            return 1
        if size > budget:
            print(f"{setup}: {size:,} bytes, over the budget of {budget:,}")
            return 1
        print(f"{setup}: within the budget of {budget:,} bytes, with everything it must keep")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

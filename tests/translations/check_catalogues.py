#!/usr/bin/env python3
"""Checks the translation catalogues against the code.

Runs lupdate over the source folders into a scratch catalogue to learn which
messages the code uses, then reads every Linguist source in the catalogue
folder. It fails when a catalogue lacks a message that the code or another
catalogue has, when a message is unfinished, empty or (outside English) left
in its source text, or when a translation drops or invents a placeholder.
Messages that are in the catalogues but not (yet) in the code are fine as long
as every catalogue has them.
"""

import argparse
import pathlib
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

PLACEHOLDER = re.compile(r"%L?(\d{1,2})")


def read_ts(path):
    """Returns (language, {(context, source, comment): (type, [translations])})."""
    root = ET.parse(path).getroot()
    messages = {}
    for context in root.iter("context"):
        name = context.findtext("name", default="")
        for message in context.iter("message"):
            source = message.findtext("source", default="")
            comment = message.findtext("comment", default="")
            translation = message.find("translation")
            if translation is None:
                kind, texts = "unfinished", []
            else:
                kind = translation.get("type", "")
                forms = translation.findall("numerusform")
                texts = [f.text or "" for f in forms] if forms else [translation.text or ""]
            messages[(name, source, comment)] = (kind, texts)
    return root.get("language", ""), messages


def describe(key):
    context, source, comment = key
    text = f'{context}: "{source}"'
    return f'{text} ({comment})' if comment else text


def placeholders(text):
    return set(PLACEHOLDER.findall(text))


def find_problems(code_messages, catalogues):
    """code_messages: iterable of keys; catalogues: {name: (language, messages)}."""
    problems = []
    required = set(code_messages)
    for _, messages in catalogues.values():
        required.update(k for k, (kind, _) in messages.items() if kind in ("", "unfinished"))
    for name, (language, messages) in sorted(catalogues.items()):
        english = language.split("_")[0] in ("", "en")
        for key in sorted(required):
            if key not in messages:
                problems.append(f"{name}: missing {describe(key)}")
                continue
            kind, texts = messages[key]
            if kind:
                problems.append(f"{name}: {kind} {describe(key)}")
                continue
            wanted = placeholders(key[1])
            for text in texts:
                if not text.strip():
                    problems.append(f"{name}: empty translation of {describe(key)}")
                    continue
                if not english and text == key[1]:
                    problems.append(f"{name}: untranslated {describe(key)}")
                have = placeholders(text)
                for number in sorted(wanted - have, key=int):
                    problems.append(f"{name}: %{number} dropped in {describe(key)}: \"{text}\"")
                for number in sorted(have - wanted, key=int):
                    problems.append(f"{name}: unknown %{number} in {describe(key)}: \"{text}\"")
    return problems


def code_messages(lupdate, sources):
    with tempfile.TemporaryDirectory() as scratch:
        ts = pathlib.Path(scratch) / "code.ts"
        subprocess.run([lupdate, "-silent", "-locations", "none", "-extensions", "cpp,h,ui",
                        *sources, "-ts", str(ts)], check=True)
        _, messages = read_ts(ts)
        return set(messages)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--lupdate", required=True, help="the lupdate program")
    parser.add_argument("--catalogues", required=True, type=pathlib.Path,
                        help="folder of the .ts files")
    parser.add_argument("sources", nargs="+", help="folders of the code")
    args = parser.parse_args()

    used = code_messages(args.lupdate, args.sources)
    if not used:
        print("lupdate found no messages in the code", file=sys.stderr)
        return 1
    catalogues = {p.name: read_ts(p) for p in sorted(args.catalogues.glob("*.ts"))}
    if not catalogues:
        print(f"no catalogues in {args.catalogues}", file=sys.stderr)
        return 1
    problems = find_problems(used, catalogues)
    for problem in problems:
        print(problem)
    print(f"{len(used)} messages in the code, {len(catalogues)} catalogues, "
          f"{len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

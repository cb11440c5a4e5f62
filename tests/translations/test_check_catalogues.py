#!/usr/bin/env python3
"""The catalogue check finds each kind of fault and accepts sound catalogues."""

import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from check_catalogues import find_problems, read_ts  # noqa: E402

NEWER = "There is a newer version of %1 %2.%3.%4.%5."
DONE = "Done."


def ts(language, *messages):
    """A Linguist source; messages are (source, translation, type)."""
    body = ""
    for source, translation, kind in messages:
        attribute = f' type="{kind}"' if kind else ""
        body += (f"<message><source>{source}</source>"
                 f"<translation{attribute}>{translation}</translation></message>")
    return (f'<?xml version="1.0" encoding="utf-8"?><!DOCTYPE TS>'
            f'<TS version="2.1" language="{language}">'
            f"<context><name>DownloadThread</name>{body}</context></TS>")


def load(text):
    with tempfile.TemporaryDirectory() as scratch:
        path = pathlib.Path(scratch) / "x.ts"
        path.write_text(text, encoding="utf-8")
        return read_ts(path)


CODE = {("DownloadThread", NEWER, ""), ("DownloadThread", DONE, "")}
ENGLISH = ts("en_US", (NEWER, NEWER, ""), (DONE, DONE, ""))
RUSSIAN = ts("ru_RU", (NEWER, "Доступна новая версия %1 %2.%3.%4.%5.", ""), (DONE, "Готово.", ""))


class FindProblems(unittest.TestCase):
    def check(self, russian, code=CODE):
        return find_problems(code, {"en.ts": load(ENGLISH), "ru.ts": load(russian)})

    def test_sound_catalogues_pass(self):
        # English may keep the source texts; the others may not.
        self.assertEqual(self.check(RUSSIAN), [])

    def test_faults(self):
        cases = {
            "missing": (ts("ru_RU", (NEWER, "Доступна новая версия %1 %2.%3.%4.%5.", "")),
                        'ru.ts: missing DownloadThread: "Done."'),
            "unfinished": (RUSSIAN.replace("<translation>Готово.", '<translation type="unfinished">Готово.'),
                           'ru.ts: unfinished DownloadThread: "Done."'),
            "vanished": (RUSSIAN.replace("<translation>Готово.", '<translation type="vanished">Готово.'),
                         'ru.ts: vanished DownloadThread: "Done."'),
            "empty": (RUSSIAN.replace("Готово.", ""),
                      'ru.ts: empty translation of DownloadThread: "Done."'),
            "left in English": (RUSSIAN.replace("Готово.", DONE),
                                'ru.ts: untranslated DownloadThread: "Done."'),
            "dropped placeholder": (RUSSIAN.replace("версия %1 %2", "версия %2"), "ru.ts: %1 dropped in"),
            "unknown placeholder": (RUSSIAN.replace("%5.</translation>", "%5 %6.</translation>"), "ru.ts: unknown %6 in"),
        }
        for name, (russian, expected) in cases.items():
            with self.subTest(name):
                problems = self.check(russian)
                self.assertEqual(len(problems), 1, problems)
                self.assertTrue(problems[0].startswith(expected), problems[0])

    def test_message_only_in_one_catalogue_is_missing_in_the_others(self):
        # Not in the code yet, but once one catalogue has it, all must.
        extra = "Verifying..."
        russian = RUSSIAN.replace("</context>", f"<message><source>{extra}</source>"
                                                 "<translation>Проверка…</translation></message></context>")
        self.assertEqual(self.check(russian), ['en.ts: missing DownloadThread: "Verifying..."'])


if __name__ == "__main__":
    unittest.main()

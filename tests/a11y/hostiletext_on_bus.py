"""The text fields answer every question of the AT-SPI text and editable-text interfaces with
any arguments, over the real bus, and any range at once: the name prompt's field (which
holds up to 32,767 characters) and a box of the board. Each call is bounded by the hang guard;
after each the game still answers, and at the end it still plays a guess.

Usage: onbus.sh python3 hostiletext_on_bus.py VARNOK_BINARY"""

import sys
import unittest

from busgame import INT_MAX, INT_MIN, NAME_PROMPT, PROMPT_TITLE, Game, RawBus

BINARY = None
TEXT = "org.a11y.atspi.Text"
EDITABLE = "org.a11y.atspi.EditableText"
UINT_MAX = 2**32 - 1
# A call the game does not answer within this fails: a hang guard, generous enough for the
# sanitizer build laying out 32,767 characters on two busy cores; never a measure.
GUARD_S = 60
MOST = 32767  # what the name prompt's field holds

NAME = "Ali عزیز \U0001D11E."


def units(text):
    """(UTF-16 offset, the character that holds it) for every offset of `text`."""
    out = []
    for ch in text:
        for _ in range(2 if ord(ch) > 0xFFFF else 1):
            out.append((len(out), ch))
    return out


def union(rects):
    rects = [r for r in rects if r[2] > 0 and r[3] > 0]
    left = min(r[0] for r in rects)
    top = min(r[1] for r in rects)
    right = max(r[0] + r[2] for r in rects)
    bottom = max(r[1] + r[3] for r in rects)
    return (left, top, right - left, bottom - top)


# Every method of both interfaces, with hostile arguments: (interface, method, signature, args).
HOSTILE = [
    (TEXT, "GetText", "ii", [(0, -1), (INT_MIN, INT_MAX), (INT_MAX, INT_MIN), (5, 2)]),
    (TEXT, "SetCaretOffset", "i", [(INT_MAX,), (INT_MIN,), (-1,)]),
    (TEXT, "GetTextBeforeOffset", "iu", [(INT_MAX, 0), (INT_MIN, 1), (0, 99), (-1, UINT_MAX)]),
    (TEXT, "GetTextAtOffset", "iu", [(INT_MAX, 0), (INT_MIN, 1), (0, 99), (-1, UINT_MAX)]),
    (TEXT, "GetTextAfterOffset", "iu", [(INT_MAX, 0), (INT_MIN, 1), (0, 99), (-1, UINT_MAX)]),
    (TEXT, "GetCharacterAtOffset", "i", [(INT_MAX,), (INT_MIN,), (-1,), (-2,)]),
    (TEXT, "GetStringAtOffset", "iu", [(INT_MIN, 0), (INT_MAX, 1), (0, UINT_MAX), (-1, 4)]),
    (TEXT, "GetAttributeValue", "is", [(INT_MAX, "x"), (INT_MIN, "")]),
    (TEXT, "GetAttributes", "i", [(INT_MIN,), (INT_MAX,)]),
    (TEXT, "GetAttributeRun", "ib", [(INT_MAX, True), (INT_MIN, False)]),
    (TEXT, "GetDefaultAttributes", "", [()]),
    (TEXT, "GetDefaultAttributeSet", "", [()]),
    (TEXT, "GetCharacterExtents", "iu", [(INT_MAX, 0), (INT_MIN, 1), (0, 2), (0, UINT_MAX)]),
    (TEXT, "GetOffsetAtPoint", "iiu", [(INT_MAX, INT_MAX, 0), (INT_MIN, INT_MIN, 2), (0, 0, 99)]),
    (TEXT, "GetNSelections", "", [()]),
    (TEXT, "GetSelection", "i", [(INT_MAX,), (INT_MIN,), (0,)]),
    (TEXT, "AddSelection", "ii", [(INT_MIN, INT_MAX), (INT_MAX, INT_MIN)]),
    (TEXT, "RemoveSelection", "i", [(INT_MAX,), (INT_MIN,)]),
    (TEXT, "SetSelection", "iii", [(0, INT_MIN, INT_MAX), (INT_MAX, 0, 1), (0, INT_MAX, INT_MIN)]),
    (TEXT, "GetRangeExtents", "iiu", [(0, INT_MAX, 0), (INT_MIN, 0, 0), (INT_MIN, INT_MAX, 2),
                                      (INT_MAX, INT_MIN, 1), (0, 5, 99)]),
    (TEXT, "GetBoundedRanges", "iiiiuuu", [(INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0, 0),
                                           (INT_MAX, INT_MAX, INT_MAX, INT_MAX, 2, 3, 3),
                                           (0, 0, -5, -5, 0, 0, 0), (0, 0, 10, 10, 99, 0, 0),
                                           (0, 0, 10, 10, 0, 99, 0)]),
    (TEXT, "ScrollSubstringTo", "iiu", [(INT_MIN, INT_MAX, 0), (INT_MAX, INT_MIN, UINT_MAX)]),
    (TEXT, "ScrollSubstringToPoint", "iiuii", [(0, 1, 0, INT_MAX, INT_MIN)]),
    (EDITABLE, "SetTextContents", "s", [("",), ("x" * 40000,)]),
    (EDITABLE, "InsertText", "isi", [(INT_MAX, "x", INT_MAX), (INT_MIN, "x", INT_MIN),
                                     (10**8, "x", 1), (0, "xy", INT_MAX - 1)]),
    (EDITABLE, "CopyText", "ii", [(INT_MIN, INT_MAX), (INT_MAX, INT_MIN)]),
    (EDITABLE, "CutText", "ii", [(INT_MAX, INT_MIN), (INT_MIN, INT_MAX)]),
    (EDITABLE, "DeleteText", "ii", [(INT_MIN, INT_MAX), (INT_MAX, INT_MIN), (-1, 1)]),
    (EDITABLE, "PasteText", "i", [(INT_MIN,), (INT_MAX,)]),
    # Arguments missing or of the wrong type: refused, not read past their end.
    (TEXT, "GetText", "", [()]),
    (TEXT, "GetRangeExtents", "ii", [(0, 1)]),
    (EDITABLE, "InsertText", "i", [(5,)]),
    (TEXT, "GetCharacterAtOffset", "s", [("0",)]),
    ("org.freedesktop.DBus.Properties", "GetAll", "s", [(TEXT,)]),
    ("org.freedesktop.DBus.Properties", "GetAll", "", [()]),
    ("org.freedesktop.DBus.Properties", "Get", "s", [(TEXT,)]),
]


class HostileTextOnTheBus(unittest.TestCase):
    def setUp(self):
        self.game = Game(BINARY)
        self.addCleanup(self.game.close)
        self.game.top_level(PROMPT_TITLE, roles=("dialog",))
        self.field = self.game.wait_focus(NAME_PROMPT).path
        self.raw = RawBus(self.game)

    def ask(self, interface, method, signature="", args=(), path=None, timeout=GUARD_S):
        what = f"{method}{tuple(args)}"
        got = self.raw.call(path or self.field, interface, method, signature, args, timeout)
        self.assertNotEqual(got.error, "timeout", f"{what}: no answer within the hang guard")
        self.assertIsNone(self.game.process.poll(), f"the game ended after {what}")
        return got

    def answer(self, *call, **where):
        got = self.ask(*call, **where)
        self.assertIsNone(got.error, f"{call}: {got}")
        return got.reply

    def set_text(self, text, path=None):
        self.assertEqual(self.answer(EDITABLE, "SetTextContents", "s", (text,), path=path),
                         (True,))
        return self.answer(TEXT, "GetText", "ii", (0, -1), path=path)[0]

    def plays_on(self):
        """The name prompt still takes Return, and the game then plays a guess."""
        self.set_text("Ali")
        self.game.answer_prompts()
        self.game.guess("1234567809", 1)

    def test_range_extents_of_any_range_in_one_layout(self):
        n = len(units(NAME))
        self.assertEqual(self.set_text(NAME), NAME)
        boxes = [self.answer(TEXT, "GetCharacterExtents", "iu", (i, 0)) for i in range(n)]
        whole = union(boxes)
        for args, want in [((0, n, 0), whole), ((0, -1, 0), whole), ((0, INT_MAX, 0), whole),
                           ((INT_MIN, INT_MAX, 0), whole), ((0, 3, 0), union(boxes[:3])),
                           ((INT_MIN, 0, 0), (-1, -1, 0, 0)), ((3, 1, 0), (-1, -1, 0, 0)),
                           ((INT_MAX, INT_MAX, 0), (-1, -1, 0, 0))]:
            self.assertEqual(self.answer(TEXT, "GetRangeExtents", "iiu", args), want, args)
        # Coordinates of the window and of the parent are the screen's, moved.
        window = self.answer(TEXT, "GetRangeExtents", "iiu", (0, n, 1))
        self.assertEqual(window[2:], whole[2:])
        self.assertIsNotNone(self.ask(TEXT, "GetRangeExtents", "iiu", (0, n, 99)).error)

        # A long text is laid out in pieces for a range: each character's box as the whole
        # text laid out at once gives it, for Persian and Latin words, digits and signs.
        for words in ("علی رضا Ali Reza ۱۲۳ 42% «سلام» (x) عزیز. ", "ع fi ب ffi ٣ x ",
                      "Ali Reza. عزیز ", "  (Ali) 42 x. "):
            text = (words * (480 // len(words) + 1))[:480]
            self.assertEqual(self.set_text(text), text)
            for i in range(len(text)):
                self.assertEqual(self.answer(TEXT, "GetRangeExtents", "iiu", (i, i + 1, 0)),
                                 self.answer(TEXT, "GetCharacterExtents", "iu", (i, 0)),
                                 (words, i))
        for size, words in ((5000, "Ali Reza. عزیز "), (40000, "Ali Reza. عزیز "),
                            (5000, "Ali Reza "), (40000, "Ali Reza "), (40000, "x")):
            text = (words * (size // len(words) + 1))[:size]
            held = self.set_text(text)
            self.assertEqual(len(held), min(size, MOST))
            count = len(held)
            last = self.answer(TEXT, "GetCharacterExtents", "iu", (count - 1, 0))
            for args in [(0, -1, 0), (0, INT_MAX, 0), (INT_MIN, 0, 0), (INT_MIN, INT_MAX, 0)]:
                got = self.ask(TEXT, "GetRangeExtents", "iiu", args)
                self.assertIsNone(got.error, f"{args} on {count}: {got}")
                if args[1] != 0:
                    x, y, w, h = got.reply
                    self.assertTrue(x <= last[0] and last[0] + last[2] <= x + w, (got, last))
                print(f"GetRangeExtents{args} on {count} characters of {words!r}: "
                      f"{got.ms:.1f} ms", file=sys.stderr)
        self.plays_on()

    def test_characters_strings_and_bounded_ranges(self):
        self.assertEqual(self.set_text(NAME), NAME)
        offsets = units(NAME)
        n = len(offsets)
        for offset, ch in offsets:
            self.assertEqual(self.answer(TEXT, "GetCharacterAtOffset", "i", (offset,)),
                             (ord(ch),), f"offset {offset}")
        for offset in (n, -1, INT_MAX, INT_MIN):
            self.assertEqual(self.answer(TEXT, "GetCharacterAtOffset", "i", (offset,)), (0,))
        # A string at an offset is the text at it, for each granularity; one beyond is refused.
        boundary = {0: 0, 1: 1, 2: 3, 3: 5, 4: 5}
        for offset in (-1, 0, 2, 5, 9, n, INT_MAX, INT_MIN):
            for granularity, b in boundary.items():
                self.assertEqual(
                    self.answer(TEXT, "GetStringAtOffset", "iu", (offset, granularity)),
                    self.answer(TEXT, "GetTextAtOffset", "iu", (offset, b)),
                    (offset, granularity))
        self.assertIsNotNone(self.ask(TEXT, "GetStringAtOffset", "iu", (0, 5)).error)

        # Bounded ranges: the characters inside the bounds, as runs.
        x, y, w, h = self.answer(TEXT, "GetRangeExtents", "iiu", (0, n, 0))
        first = self.answer(TEXT, "GetCharacterExtents", "iu", (0, 0))

        def ranges(*args):
            got = self.answer(TEXT, "GetBoundedRanges", "iiiiuuu", args)[0]
            return [(s, e, t) for s, e, t, _ in got]
        self.assertEqual(ranges(x - 5, y - 5, w + 10, h + 10, 0, 0, 0), [(0, n, NAME)])
        self.assertEqual(ranges(x, y, w, h, 0, 3, 3), [(0, n, NAME)])
        self.assertEqual(ranges(first[0], first[1], first[2], first[3], 0, 3, 3),
                         [(0, 1, NAME[0])])
        self.assertEqual(ranges(x - 100000, y - 100000, 10, 10, 0, 0, 0), [])
        self.assertEqual(ranges(INT_MAX, INT_MAX, INT_MAX, INT_MAX, 0, 0, 0), [])
        self.assertEqual(ranges(INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 3, 3), [])
        self.assertEqual(ranges(x, y, -w, -h, 0, 0, 0), [])
        self.assertIsNotNone(
            self.ask(TEXT, "GetBoundedRanges", "iiiiuuu", (x, y, w, h, 9, 0, 0)).error)
        self.plays_on()

    def test_insert_text_is_clamped_to_the_text(self):
        for (position, text, length), want in [
                ((10**8, "x", 1), "Alix"), ((INT_MAX, "x", 1), "Alix"),
                ((INT_MIN, "x", 1), "xAli"), ((1, "xyz", INT_MAX), "Axyzli"),
                ((1, "xyz", 2), "Axyli"), ((1, "xyz", 0), "Ali"), ((1, "xyz", -1), "Ali"),
                ((1, "xyz", INT_MIN), "Ali"), ((0, "\U0001D11Eb", 1), "\U0001D11EAli"),
                ((INT_MAX, "x", INT_MAX), "Alix"), ((2**30, "x", 2**30), "Alix")]:
            self.set_text("Ali")
            self.assertEqual(self.answer(EDITABLE, "InsertText", "isi", (position, text, length)),
                             (True,), (position, length))
            self.assertEqual(self.answer(TEXT, "GetText", "ii", (0, -1))[0], want,
                             (position, text, length))
        for (start, end), want in [((INT_MIN, INT_MAX), ""), ((1, INT_MAX), "A"),
                                   ((INT_MAX, INT_MIN), "Ali"), ((-1, 1), "li"),
                                   ((2, 10**8), "Al")]:
            self.set_text("Ali")
            self.answer(EDITABLE, "DeleteText", "ii", (start, end))
            self.assertEqual(self.answer(TEXT, "GetText", "ii", (0, -1))[0], want, (start, end))
        self.set_text("Ali")
        self.assertEqual(self.answer(TEXT, "GetText", "ii", (INT_MIN, INT_MAX)), ("Ali",))
        with open(f"/proc/{self.game.process.pid}/status") as status:
            peak = next(line for line in status if line.startswith("VmHWM"))
        print(f"after the inserts: {peak.strip()}", file=sys.stderr)
        self.plays_on()

    def test_every_method_is_answered_or_refused(self):
        fields = [("the name prompt", None)]
        slowest = (0.0, None)
        asked = 0
        for where, path in fields:
            for interface, method, signature, rows in HOSTILE:
                for args in rows:
                    self.set_text("Ali Reza. عزیز", path=path)
                    got = self.ask(interface, method, signature, args, path=path)
                    asked += 1
                    # Still answering, the text within what the field holds.
                    count = self.answer("org.freedesktop.DBus.Properties", "Get", "ss",
                                        (TEXT, "CharacterCount"), path=path)[0]
                    self.assertLessEqual(count, MOST, f"{where}: {method}{args}")
                    if got.ms > slowest[0]:
                        slowest = (got.ms, f"{where}: {method}{str(args)[:40]}")
        print(f"{asked} text questions answered or refused; slowest {slowest[0]:.1f} ms: "
              f"{slowest[1]}", file=sys.stderr)
        self.plays_on()
        # A box of the board, after a guess.
        box = next(c for c in __import__("busgame").descendants(self.game.window())
                   if c.getRoleName() == "text").path
        for interface, method, signature, rows in HOSTILE:
            for args in rows:
                got = self.ask(interface, method, signature, args, path=box)
                self.assertIsNone(self.game.process.poll(), f"a box: {method}{args}")
        self.answer(EDITABLE, "SetTextContents", "s", ("",), path=box)
        self.game.guess("0000000009", 2)


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main()

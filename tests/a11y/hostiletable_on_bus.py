"""The board's table answers every question of the AT-SPI table interface, with any indices,
over the real bus: in range, out of range, negative, INT_MAX and INT_MIN, before any guess,
after one guess and after the ninth guess started the board afresh (a screen reader that still
holds eight rows asks for the eighth). After each question the game still answers; after each
round it still plays a guess.

Usage: onbus.sh python3 hostiletable_on_bus.py VARNOK_BINARY"""

import sys
import unittest

from busgame import INT_MAX, INT_MIN, Game, RawBus

BINARY = None
TABLE = "org.a11y.atspi.Table"

# Every guess ends in 9, which the code never holds, so that none wins.
GUESSES = ["1234567809", "0000000009", "8765432109", "1111111119", "2222222229",
           "3333333339", "4444444449", "5555555559", "6666666669"]

INDICES = [0, 1, 7, 8, 9, 10, 11, -1, -2, INT_MAX, INT_MIN]
CELLS = [(0, 0), (0, 9), (1, 0), (0, 10), (7, 3), (8, 0), (9, 0), (5, 5), (-1, -1), (-1, 0),
         (0, -1), (INT_MAX, INT_MAX), (INT_MIN, INT_MIN), (INT_MAX, 0), (0, INT_MAX),
         (INT_MIN, 0), (0, INT_MIN), (INT_MAX, INT_MIN)]
CHILDREN = [0, 9, 10, 19, 20, 79, 80, 89, 90, -1, -10, INT_MAX, INT_MIN]

# Method, signature, the argument rows.
CALLS = [
    ("GetAccessibleAt", "ii", CELLS),
    ("GetIndexAt", "ii", CELLS),
    ("GetRowAtIndex", "i", [(i,) for i in CHILDREN]),
    ("GetColumnAtIndex", "i", [(i,) for i in CHILDREN]),
    ("GetRowDescription", "i", [(i,) for i in INDICES]),
    ("GetColumnDescription", "i", [(i,) for i in INDICES]),
    ("GetRowExtentAt", "ii", CELLS),
    ("GetColumnExtentAt", "ii", CELLS),
    ("GetRowHeader", "i", [(i,) for i in INDICES]),
    ("GetColumnHeader", "i", [(i,) for i in INDICES]),
    ("GetSelectedRows", "", [()]),
    ("GetSelectedColumns", "", [()]),
    ("IsRowSelected", "i", [(i,) for i in INDICES]),
    ("IsColumnSelected", "i", [(i,) for i in INDICES]),
    ("IsSelected", "ii", CELLS),
    ("AddRowSelection", "i", [(i,) for i in INDICES]),
    ("AddColumnSelection", "i", [(i,) for i in INDICES]),
    ("RemoveRowSelection", "i", [(i,) for i in INDICES]),
    ("RemoveColumnSelection", "i", [(i,) for i in INDICES]),
    ("GetRowColumnExtentsAtIndex", "i", [(i,) for i in CHILDREN]),
]
PROPERTIES = ["NRows", "NColumns", "Caption", "Summary", "NSelectedRows", "NSelectedColumns"]


def expected(method, args, rows):
    """The answer where it is known: a cell's extents are 1 by 1, nothing is selected; where
    there is no cell, the extents are 0 and the index pair is refused; None: any answer."""
    def cell(r, c):
        return 0 <= r < rows and 0 <= c < 10
    if method in ("GetRowExtentAt", "GetColumnExtentAt"):
        return (1,) if cell(*args) else (0,)
    if method == "IsSelected" or method.startswith(("IsRow", "IsColumn", "Add", "Remove")):
        return (False,)
    if method == "GetRowColumnExtentsAtIndex":
        i = args[0]
        if 0 <= i < rows * 10:
            return (True, i // 10, i % 10, 1, 1, False)
        return "no cell"
    if method in ("GetRowAtIndex", "GetColumnAtIndex") and 0 <= args[0] < rows * 10:
        return (args[0] // 10,) if method == "GetRowAtIndex" else (args[0] % 10,)
    if method == "GetIndexAt" and cell(*args):
        return (args[0] * 10 + args[1],)
    return None


class HostileTableOnTheBus(unittest.TestCase):
    def setUp(self):
        self.game = Game(BINARY)
        self.addCleanup(self.game.close)
        self.game.answer_prompts()
        self.raw = RawBus(self.game)
        self.slowest = (0.0, None)

    def assertStillAnswers(self, path, what):
        self.assertIsNone(self.game.process.poll(), f"the game ended after {what}")
        rows = self.raw.get(path, TABLE, "NRows")
        self.assertIsNone(rows.error, f"no answer after {what}: {rows}")
        return rows.reply[0]

    def askEverything(self, rows, round_name):
        path = self.game.board().path
        self.assertEqual(self.assertStillAnswers(path, "nothing"), rows)
        for prop in PROPERTIES:
            got = self.raw.get(path, TABLE, prop)
            self.assertIsNone(got.error, f"{round_name}: {prop}: {got}")
        # All of them at once: refused, not read past its one argument.
        got = self.raw.call(path, "org.freedesktop.DBus.Properties", "GetAll", "s", (TABLE,))
        self.assertNotEqual(got.error, "timeout", "GetAll")
        self.assertStillAnswers(path, "GetAll")
        asked = 0
        for method, signature, rows_of_args in CALLS:
            for args in rows_of_args:
                what = f"{round_name}: {method}{args}"
                got = self.raw.call(path, TABLE, method, signature, args)
                asked += 1
                self.assertNotEqual(got.error, "timeout", what)
                self.assertStillAnswers(path, what)
                if got.ms > self.slowest[0]:
                    self.slowest = (got.ms, what)
                want = expected(method, args, rows)
                if want == "no cell":
                    self.assertTrue(got.error is not None or not got.reply[0], f"{what}: {got}")
                elif want is not None:
                    self.assertIsNone(got.error, f"{what}: {got}")
                    self.assertEqual(got.reply, want, what)
        print(f"{round_name}: {asked} table questions answered", file=sys.stderr)

    def test_every_table_question_is_answered_and_the_game_plays_on(self):
        game = self.game
        self.askEverything(0, "before any guess")
        game.guess(GUESSES[0], 1)
        self.askEverything(1, "after one guess")
        for count, digits in enumerate(GUESSES[1:8], start=2):
            game.guess(digits, count)
        self.askEverything(8, "with eight rows")
        game.guess(GUESSES[8], 9)
        # The board started afresh: one row; a screen reader may still hold eight.
        self.askEverything(1, "after the ninth guess")
        game.guess("7777777779", 10)
        self.assertEqual(len(game.rows()), 2)
        print(f"slowest answer {self.slowest[0]:.1f} ms: {self.slowest[1]}", file=sys.stderr)


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main()

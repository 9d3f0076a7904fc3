"""The board over the real accessibility bus: its table holds what the board drew.

Usage: onbus.sh python3 board_on_bus.py VARNOK_BINARY"""

import sys
import unittest

import pyatspi

import busgame
from busgame import RIGHT, WRONG, BOARD_NAME, Game, colour_under, descendants, verdict_of

BINARY = None
AFRESH = "صفحه پر بود و از نو آغاز شد."

# Every guess ends in 9, which the code never holds, so that none wins.
GUESSES = ["1234567809", "0000000009", "8765432109", "1111111119", "2222222229",
           "3333333339", "4444444449", "5555555559", "6666666669"]


class BoardOnTheBus(unittest.TestCase):
    def setUp(self):
        self.game = Game(BINARY)
        self.addCleanup(self.game.close)
        self.game.answer_prompts()

    def assertRowsMatchTheScreen(self, guesses):
        """The table holds one row per guess on the board, each cell the typed character and
        the verdict that the pixels under the cell show."""
        game = self.game
        table = game.board().queryTable()
        self.assertEqual((table.nRows, table.nColumns), (len(guesses), 10))
        screen = game.screen()
        for r, guess in enumerate(guesses):
            for c in range(10):
                cell = table.getAccessibleAt(r, c)
                self.assertEqual(cell.getRoleName(), "table cell")
                text, verdict = verdict_of(cell.name)
                self.assertEqual(text, guess[c], f"row {r + 1}, box {c + 1}")
                extents = cell.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                drawn = colour_under(screen, extents)
                self.assertEqual(drawn, "blue" if verdict == RIGHT else "red",
                                 f"row {r + 1}, box {c + 1}: {cell.name!r}")
        # The code never holds a 9.
        for r in range(len(guesses)):
            self.assertEqual(table.getAccessibleAt(r, 9).name, f"9 {WRONG}")

    def test_the_window_and_its_board_as_a_screen_reader_sees_them(self):
        window = self.game.window()
        roles = [o.getRoleName() for o in descendants(window)]
        self.assertNotIn("filler", roles)
        board = self.game.board()
        self.assertEqual(board.name, BOARD_NAME)
        self.assertFalse(board.getState().contains(pyatspi.STATE_FOCUSABLE))
        table = board.queryTable()
        self.assertEqual((table.nRows, table.nColumns), (0, 10))

    def test_two_guesses_make_two_rows_that_match_the_pixels(self):
        announced = [self.game.guess(g, i + 1) for i, g in enumerate(GUESSES[:2])]
        self.assertRowsMatchTheScreen(GUESSES[:2])
        # The announcement of each turn counts the newest row's verdicts.
        newest = [verdict_of(n)[1] for n in self.game.rows()[-1]]
        right = newest.count(RIGHT)
        self.assertTrue(announced[-1].startswith(
            f"حدس 2. {right} درست، {10 - right} نادرست."), announced[-1])
        self.assertNotIn(AFRESH, announced[-1])
        # Each turn's result was shown once as a notification, which a screen reader speaks
        # wherever the focus is; and the focus came back to Text1 without the player moving it.
        busgame.wait_for("two notifications", lambda: len(self.game.spoken) >= 2)
        self.assertEqual(self.game.spoken, announced)
        self.assertEqual(self.game.focused().name, "خانه اول")

    def test_the_ninth_guess_leaves_one_row(self):
        for i, g in enumerate(GUESSES[:8]):
            self.game.guess(g, i + 1)
        self.assertEqual(len(self.game.rows()), 8)
        said = self.game.guess(GUESSES[8], 9)
        self.assertRowsMatchTheScreen(GUESSES[8:])
        # And the player hears so, once, at the end of that turn's result.
        self.assertTrue(said.endswith(AFRESH), said)
        busgame.wait_for("nine notifications", lambda: len(self.game.spoken) >= 9)
        self.assertEqual([s for s in self.game.spoken if AFRESH in s], [said])


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main(verbosity=2)

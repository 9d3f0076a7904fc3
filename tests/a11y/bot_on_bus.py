"""A player who only listens: it plays a whole game through the accessibility bus, typing its
guesses and reading the verdicts from the board's table, until it finds the code; then it reads
the win message from the bus too. No screenshots.

Usage: onbus.sh python3 bot_on_bus.py VARNOK_BINARY"""

import sys
import unittest

import busgame
from busgame import RIGHT, WIN_TITLE, Game, descendants, verdict_of, wait_for

BINARY = None


def next_guess(known, digit):
    """The known digits where they are known, `digit` everywhere else."""
    return "".join(k if k is not None else str(digit) for k in known)


class BotOnTheBus(unittest.TestCase):
    def test_a_bot_that_reads_only_the_bus_finds_the_code_and_wins(self):
        game = Game(BINARY, profile="C:\\Users\\Sara")
        self.addCleanup(game.close)
        game.answer_prompts(limit="300")

        known = [None] * 10
        guesses = 0
        win = None
        # Digit d in every box not yet known tells which of them hold d. The code holds only
        # 0 to 8, so by the guess of 8 every box is known: at most nine guesses.
        for digit in range(9):
            guess = next_guess(known, digit)
            guesses += 1
            game.keys(busgame.WINDOW_TITLE, "type", "--delay", "30", guess)
            outcome = wait_for(f"the result of guess {guesses}",
                               lambda: game.win_message() or game.announced(guesses))
            if not isinstance(outcome, str):
                win = outcome
                break
            newest = game.rows()[-1]
            self.assertEqual([verdict_of(n)[0] for n in newest], list(guess))
            for box, name in enumerate(newest):
                if verdict_of(name)[1] == RIGHT:
                    known[box] = guess[box]
        self.assertIsNotNone(win, f"no win after {guesses} guesses; known {known}")

        # The congratulation, read from the bus.
        text = wait_for("the win message's text", lambda: next(
            (o.name for o in descendants(win)
             if o.getRoleName() == "label" and "تبريک" in o.name), None))
        self.assertIn("Sara عزيز.", text)
        self.assertIn(f"شما توانستيد با  {guesses} دفعه تمرين", text)
        self.assertIn("به شما تبريک مي گوييم", text)
        # 500 - (3 x guesses + 1.5 x 300)
        self.assertIn(f"امتياز شما:  {50 - 3 * guesses}", text)

        game.keys(WIN_TITLE, "key", "Return")
        self.assertEqual(game.process.wait(timeout=busgame.HANG_GUARD_S), 0)
        print(f"won at guess {guesses}", file=sys.stderr)


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main(verbosity=2)

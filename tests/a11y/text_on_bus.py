"""Every text field of the game answers every text question over the real accessibility bus,
at every offset from -1 to one past its end: the two prompts' line edits and the ten boxes.
Each call is bounded (a hang guard: a field that never answers fails the test instead of
hanging it), each answer is checked, and the game still takes a guess afterwards.

Usage: onbus.sh python3 text_on_bus.py VARNOK_BINARY"""

import sys
import unittest

import pyatspi
from gi.repository import Atspi

import busgame
from busgame import NAME_PROMPT, PROMPT_TITLE, TIME_PROMPT, WINDOW_TITLE, Game, wait_for

BINARY = None

# A call the game does not answer within this fails (D-Bus gives up, the call raises).
HANG_GUARD_MS = 5000

CHAR = pyatspi.TEXT_BOUNDARY_CHAR
WORD = (pyatspi.TEXT_BOUNDARY_WORD_START, pyatspi.TEXT_BOUNDARY_WORD_END)
SENTENCE = (pyatspi.TEXT_BOUNDARY_SENTENCE_START, pyatspi.TEXT_BOUNDARY_SENTENCE_END)
LINE = (pyatspi.TEXT_BOUNDARY_LINE_START, pyatspi.TEXT_BOUNDARY_LINE_END)

# The fields' texts and how each boundary cuts them, written out by hand: (start, end) pieces.
NAME = "Ali Reza. Go on"
NAME_PIECES = {
    "char": [(i, i + 1) for i in range(len(NAME))],
    "word": [(0, 3), (3, 4), (4, 8), (8, 10), (10, 12), (12, 13), (13, 15)],
    "sentence": [(0, 10), (10, 15)],
    "line": [(0, 15)],
}
LIMIT = "120"
LIMIT_PIECES = {"char": [(0, 1), (1, 2), (2, 3)], "word": [(0, 3)], "sentence": [(0, 3)],
                "line": [(0, 3)]}
DIGIT_PIECES = {"char": [(0, 1)], "word": [(0, 1)], "sentence": [(0, 1)], "line": [(0, 1)]}
NO_PIECES = {"char": [], "word": [], "sentence": [], "line": []}


def expected(text, pieces, kind, offset, step):
    """What the field must answer: at an offset the piece that holds it, at the end the last
    piece (a character excepted: there is none at the end), before and after it the pieces
    next to that one; -1 is the end; nothing is ("", -1, -1)."""
    n = len(text)
    if offset == -1:
        offset = n
    if offset < 0 or offset > n:
        return ("", -1, -1)
    at = next((i for i, (s, e) in enumerate(pieces) if s <= offset < e), len(pieces))
    if at == len(pieces) and kind != "char" and pieces:
        at -= 1
    wanted = at + step
    if wanted < 0 or wanted >= len(pieces):
        return ("", -1, -1)
    s, e = pieces[wanted]
    return (text[s:e], s, e)


class TextFieldsOnTheBus(unittest.TestCase):
    def setUp(self):
        Atspi.set_timeout(HANG_GUARD_MS, 30000)
        self.game = Game(BINARY)
        self.addCleanup(self.game.close)
        self.asked = 0

    def assertAnswersEverything(self, field, text, pieces, what):
        t = field.queryText()
        self.assertEqual(t.characterCount, len(text), what)
        self.assertEqual(t.getText(0, -1), text, what)
        kinds = [("char", CHAR)] + [("word", b) for b in WORD] + \
            [("sentence", b) for b in SENTENCE] + [("line", b) for b in LINE]
        for offset in range(-1, len(text) + 2):
            for kind, boundary in kinds:
                for step, ask in ((0, t.getTextAtOffset), (-1, t.getTextBeforeOffset),
                                  (1, t.getTextAfterOffset)):
                    got = ask(offset, boundary)
                    self.asked += 1
                    self.assertEqual(tuple(got), expected(text, pieces[kind], kind, offset, step),
                                     f"{what}: {ask.__name__}({offset}, {boundary})")
            # No attributes: one run over the whole text, for any offset in it.
            attributes, start, end = t.getAttributes(offset)
            self.asked += 1
            inside = 0 <= (len(text) if offset == -1 else offset) <= len(text)
            self.assertEqual((attributes, start, end),
                             ("", 0, len(text)) if inside else ("", -1, -1),
                             f"{what}: getAttributes({offset})")
            self.assertEqual(t.getDefaultAttributes(), "", what)

    def test_every_field_answers_every_question(self):
        game = self.game
        game.top_level(PROMPT_TITLE, roles=("dialog",))
        name = game.wait_focus(NAME_PROMPT)
        game.keys(PROMPT_TITLE, "key", "ctrl+a")
        game.keys(PROMPT_TITLE, "type", NAME)
        wait_for("the typed name", lambda: name.queryText().getText(0, -1) == NAME)
        self.assertAnswersEverything(name, NAME, NAME_PIECES, "the name prompt")
        # What else a screen reader sees of it is as Qt gives a line edit.
        self.assertEqual(name.getRoleName(), "text")
        states = name.getState()
        for state in (pyatspi.STATE_EDITABLE, pyatspi.STATE_FOCUSED, pyatspi.STATE_FOCUSABLE):
            self.assertTrue(states.contains(state), state)
        self.assertEqual(name.queryText().caretOffset, len(NAME))
        game.keys(PROMPT_TITLE, "key", "Return")

        limit = wait_for("the time prompt", lambda: (lambda f: f if f is not None and
                                                     f.name == TIME_PROMPT else None)(
                                                         game.focused()))
        game.keys(PROMPT_TITLE, "key", "ctrl+a")
        # Selected, as it comes: one selection over the default text.
        self.assertEqual(limit.queryText().getNSelections(), 1)
        self.assertEqual(tuple(limit.queryText().getSelection(0)), (0, 2))
        game.keys(PROMPT_TITLE, "type", LIMIT)
        wait_for("the typed limit", lambda: limit.queryText().getText(0, -1) == LIMIT)
        self.assertAnswersEverything(limit, LIMIT, LIMIT_PIECES, "the time prompt")
        game.keys(PROMPT_TITLE, "key", "Return")

        game.window()
        first = game.wait_focus("خانه اول")
        game.keys(WINDOW_TITLE, "type", "5")
        wait_for("5 in the first box", lambda: first.queryText().getText(0, -1) == "5")
        game.wait_focus("خانه دوم")
        boxes = [c for c in busgame.descendants(game.window()) if c.getRoleName() == "text"]
        self.assertEqual(len(boxes), 10)
        # The question that hung the game: the word at the end of the first box.
        self.assertEqual(tuple(first.queryText().getTextAtOffset(
            1, pyatspi.TEXT_BOUNDARY_WORD_START)), ("5", 0, 1))
        for i, box in enumerate(boxes):
            text, pieces = ("5", DIGIT_PIECES) if i == 0 else ("", NO_PIECES)
            self.assertAnswersEverything(box, text, pieces, f"box {i + 1}")
        print(f"{self.asked} questions answered", file=sys.stderr)

        # The game still plays: the rest of the guess is taken and announced.
        game.keys(WINDOW_TITLE, "type", "--delay", "30", "123456789")
        said = wait_for("the announcement of the guess", lambda: game.announced(1))
        self.assertTrue(said, said)
        self.assertIsNone(game.process.poll())


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main()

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
# Generous enough for the sanitizer build on two busy cores; a field that loops never answers.
HANG_GUARD_MS = 25000

CHAR = pyatspi.TEXT_BOUNDARY_CHAR
WORD = (pyatspi.TEXT_BOUNDARY_WORD_START, pyatspi.TEXT_BOUNDARY_WORD_END)
SENTENCE = (pyatspi.TEXT_BOUNDARY_SENTENCE_START, pyatspi.TEXT_BOUNDARY_SENTENCE_END)
LINE = (pyatspi.TEXT_BOUNDARY_LINE_START, pyatspi.TEXT_BOUNDARY_LINE_END)

# The fields' texts and, written out by hand, the word-start and word-end pieces a screen reader's
# word navigation reads (a word-start piece runs to the next word's start; words_on_bus.py holds
# every answer to a GTK entry's).
NAME = "Ali Reza. Go on"
NAME_WORDS = {pyatspi.TEXT_BOUNDARY_WORD_START: [(0, 4), (4, 10), (10, 13), (13, 15)],
              pyatspi.TEXT_BOUNDARY_WORD_END: [(0, 3), (3, 8), (8, 12), (12, 15)]}
LIMIT = "120"
LIMIT_WORDS = {pyatspi.TEXT_BOUNDARY_WORD_START: [(0, 3)],
               pyatspi.TEXT_BOUNDARY_WORD_END: [(0, 3)]}
DIGIT_WORDS = {pyatspi.TEXT_BOUNDARY_WORD_START: [(0, 1)],
               pyatspi.TEXT_BOUNDARY_WORD_END: [(0, 1)]}
NO_WORDS = {pyatspi.TEXT_BOUNDARY_WORD_START: [], pyatspi.TEXT_BOUNDARY_WORD_END: []}


class TextFieldsOnTheBus(unittest.TestCase):
    def setUp(self):
        Atspi.set_timeout(HANG_GUARD_MS, 30000)
        self.game = Game(BINARY)
        self.addCleanup(self.game.close)
        self.asked = 0

    def assertAnswersEverything(self, field, text, words, what):
        t = field.queryText()
        n = len(text)
        self.assertEqual(t.characterCount, n, what)
        self.assertEqual(t.getText(0, -1), text, what)
        boundaries = [CHAR, *WORD, *SENTENCE, *LINE]
        asks = (t.getTextAtOffset, t.getTextBeforeOffset, t.getTextAfterOffset)
        at_end = {}
        for offset in [*range(n + 1), -1, n + 1]:
            for boundary in boundaries:
                for ask in asks:
                    got = tuple(ask(offset, boundary))
                    self.asked += 1
                    where = f"{what}: {ask.__name__}({offset}, {boundary})"
                    if offset == n:
                        at_end[(ask.__name__, boundary)] = got
                    if offset == -1:
                        # -1 is the end of the text.
                        self.assertEqual(got, at_end[(ask.__name__, boundary)], where)
                    elif offset > n:
                        self.assertEqual(got, ("", -1, -1), where)
                    else:
                        piece, start, end = got
                        self.assertTrue(0 <= start <= end <= n, where)
                        self.assertEqual(piece, text[start:end], where)
                        if ask == t.getTextAtOffset and boundary in LINE:
                            self.assertEqual(got, (text, 0, n), where)
                        if ask == t.getTextAtOffset and boundary == CHAR:
                            self.assertEqual(got, (text[offset:offset + 1], offset,
                                                   min(offset + 1, n)), where)
            # No attributes: one run over the whole text, for any offset in it.
            attributes, start, end = t.getAttributes(offset)
            self.asked += 1
            inside = 0 <= (n if offset == -1 else offset) <= n
            self.assertEqual((attributes, start, end),
                             ("", 0, n) if inside else ("", -1, -1),
                             f"{what}: getAttributes({offset})")
            self.assertEqual(t.getDefaultAttributes(), "", what)
        # At each word's start and end, that word through to the next one's.
        for boundary, pieces in words.items():
            for start, end in pieces:
                offset = start if boundary == pyatspi.TEXT_BOUNDARY_WORD_START else \
                    min(end - 1, start + 1)
                self.assertEqual(tuple(t.getTextAtOffset(offset, boundary)),
                                 (text[start:end], start, end), f"{what}: word at {offset}")

    def test_every_field_answers_every_question(self):
        game = self.game
        game.top_level(PROMPT_TITLE, roles=("dialog",))
        name = game.wait_focus(NAME_PROMPT)
        game.keys(PROMPT_TITLE, "key", "ctrl+a")
        game.keys(PROMPT_TITLE, "type", NAME)
        wait_for("the typed name", lambda: name.queryText().getText(0, -1) == NAME)
        self.assertAnswersEverything(name, NAME, NAME_WORDS, "the name prompt")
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
        self.assertAnswersEverything(limit, LIMIT, LIMIT_WORDS, "the time prompt")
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
            text, words = ("5", DIGIT_WORDS) if i == 0 else ("", NO_WORDS)
            self.assertAnswersEverything(box, text, words, f"box {i + 1}")
        print(f"{self.asked} questions answered", file=sys.stderr)

        # The game still plays: the rest of the guess is taken and announced.
        game.keys(WINDOW_TITLE, "type", "--delay", "30", "123456789")
        said = wait_for("the announcement of the guess", lambda: game.announced(1))
        self.assertTrue(said, said)
        self.assertIsNone(game.process.poll())


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main()

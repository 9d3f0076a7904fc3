"""The game's text fields answer the text questions as a GTK 3 entry holding the same text
answers them, over the real accessibility bus: for every boundary (character, word start and
end, sentence start and end, line start and end), at, before and after every offset of the text,
in Latin, Persian and mixed names with spaces, the zero-width non-joiner and punctuation, in the
name prompt, the time prompt and the boxes. A screen reader's word navigation (Orca's Ctrl+Left
and Ctrl+Right) reads these answers.

Usage: onbus.sh python3 words_on_bus.py VARNOK_BINARY"""

import os
import subprocess
import sys
import unittest

import pyatspi
from gi.repository import Atspi

import busgame
from busgame import NAME_PROMPT, PROMPT_TITLE, TIME_PROMPT, Game, wait_for

BINARY = None
HANG_GUARD_MS = 25000
BOUNDARIES = {
    pyatspi.TEXT_BOUNDARY_CHAR: "char",
    pyatspi.TEXT_BOUNDARY_WORD_START: "word start",
    pyatspi.TEXT_BOUNDARY_WORD_END: "word end",
    pyatspi.TEXT_BOUNDARY_SENTENCE_START: "sentence start",
    pyatspi.TEXT_BOUNDARY_SENTENCE_END: "sentence end",
    pyatspi.TEXT_BOUNDARY_LINE_START: "line start",
    pyatspi.TEXT_BOUNDARY_LINE_END: "line end",
}

ZWNJ = "\u200c"
NAMES = [
    "Ali Reza",
    "Ali Reza. Go on!",
    "  Ali  ",
    "O'Brien-Smith, Jr.",
    "a.b 12.5 x",
    "علی رضا",
    f"مهدی{ZWNJ}نیا",
    f"علی{ZWNJ}رضا؟ بله.",
    f"Ali علی{ZWNJ}رضا، Reza",
    "رضا ۱۲۳ و 45",
    "...",
    " ",
    "علی؟رضا",
    "Ali!! Reza?",
    "x , y",
    "Go.Now? ok…  fine۔end",
    "Ali\u200c",
]
# Where GTK is wrong and the game differs: Pango ends a sentence after "a.b" (an abbreviation
# inside one) and starts one at "12.5"; no sentence ends there.
SENTENCES_UNLIKE_GTK = {"a.b 12.5 x"}
SENTENCE = {pyatspi.TEXT_BOUNDARY_SENTENCE_START, pyatspi.TEXT_BOUNDARY_SENTENCE_END}
# And Pango has no sentence end after a text of one character, where "60" has one after its
# "0": at the end of "5" GTK answers the sentence end before it, ("5", 0, 1), and nothing before
# that; the game answers as for any other text, ("", 1, 1), and ("5", 0, 1) before it.


def unlike_gtk(text, offset, boundary, ask):
    if text in SENTENCES_UNLIKE_GTK and boundary in SENTENCE:
        return True
    return len(text) == 1 and offset == 1 and boundary == pyatspi.TEXT_BOUNDARY_SENTENCE_END \
        and ask in ("getTextAtOffset", "getTextBeforeOffset")
LIMITS = ["60", "120", ""]
# Ctrl+Left and Ctrl+Right after Home, and the caret's offset after each: as the text runs on the
# screen, so in a Persian name Ctrl+Left goes forward (docs/accessibility.md, what Orca says).
WORD_STEPS = [
    ("Ali Reza", [("Right", 4), ("Right", 8), ("Left", 4), ("Left", 0)]),
    (f"مهدی{ZWNJ}نیا رضا",
     [("Right", 0), ("Left", 9), ("Left", 12), ("Left", 12), ("Right", 9), ("Right", 0)]),
    (f"Ali علی{ZWNJ}رضا، Reza",
     [("Right", 4), ("Right", 13), ("Right", 17), ("Left", 13), ("Left", 4), ("Left", 0)]),
    ("رضا Ali علی", [("Left", 4), ("Left", 8), ("Left", 11), ("Right", 8), ("Right", 4),
                     ("Right", 0)]),
]
BOX_TEXTS = ["", "5", "ع"]


class GtkEntry:
    """A GTK entry on the same bus, whose text is set over it."""

    def __init__(self):
        here = os.path.dirname(os.path.abspath(__file__))
        self.process = subprocess.Popen(["/usr/bin/python3", "-B", f"{here}/gtkentry.py"])

        def find():
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                if app is not None and app.get_process_id() == self.process.pid:
                    return next((o for o in busgame.descendants(app)
                                 if o.getRoleName() == "text"), None)
            return None
        self.entry = wait_for("the GTK entry on the bus", find)

    def holding(self, text):
        self.entry.queryEditableText().setTextContents(text)
        wait_for(f"the GTK entry holding {text!r}",
                 lambda: self.entry.queryText().getText(0, -1) == text)
        return self.entry

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=busgame.HANG_GUARD_S)


def answers(field, text):
    """Every answer of `field` at every offset of `text`, 0 to its end, by question."""
    t = field.queryText()
    got = {}
    for offset in range(len(text) + 1):
        for boundary, name in BOUNDARIES.items():
            for ask in (t.getTextAtOffset, t.getTextBeforeOffset, t.getTextAfterOffset):
                if unlike_gtk(text, offset, boundary, ask.__name__):
                    continue
                got[f"{ask.__name__}({offset}, {name})"] = tuple(ask(offset, boundary))
    # The text between two offsets, in either order: at word navigation Orca reads it from the
    # caret's new offset to its old one at Ctrl+Left, and from the old to the new at Ctrl+Right.
    # From 0: at a start of -1 GTK answers nothing and the game reads from 0.
    for start in range(0, len(text) + 2):
        for end in range(-1, len(text) + 2):
            got[f"getText({start}, {end})"] = t.getText(start, end)
    return got


class WordsAsGtkHasThem(unittest.TestCase):
    def setUp(self):
        Atspi.set_timeout(HANG_GUARD_MS, 30000)
        self.gtk = GtkEntry()
        self.addCleanup(self.gtk.close)
        self.game = Game(BINARY)
        self.addCleanup(self.game.close)

    def assertAsGtk(self, field, texts, what):
        wrong = []
        for text in texts:
            field.queryEditableText().setTextContents(text)
            wait_for(f"{what} holding {text!r}",
                     lambda: field.queryText().getText(0, -1) == text)
            ours = answers(field, text)
            theirs = answers(self.gtk.holding(text), text)
            unlike = [f"  {text!r} {q}: {ours[q]!r}, GTK {theirs[q]!r}" for q in ours
                      if ours[q] != theirs[q]]
            wrong += unlike
            print(f"{what} holding {text!r}: {len(ours) - len(unlike)} of {len(ours)} "
                  "answers as GTK's", file=sys.stderr)
        if wrong:
            self.fail(f"{what} answers unlike GTK ({len(wrong)}):\n" + "\n".join(wrong[:60]))

    def test_fields_answer_as_a_gtk_entry(self):
        game = self.game
        game.top_level(PROMPT_TITLE, roles=("dialog",))
        name = game.wait_focus(NAME_PROMPT)
        # The word navigation a screen reader does after Home: what the ticket heard fail.
        name.queryEditableText().setTextContents("Ali Reza")
        wait_for("the name", lambda: name.queryText().getText(0, -1) == "Ali Reza")
        self.assertEqual(tuple(name.queryText().getTextAtOffset(
            0, pyatspi.TEXT_BOUNDARY_WORD_START)), ("Ali ", 0, 4))
        self.assertAsGtk(name, NAMES, "the name prompt")
        # One sentence, where GTK makes two.
        name.queryEditableText().setTextContents("a.b 12.5 x")
        wait_for("the name", lambda: name.queryText().getText(0, -1) == "a.b 12.5 x")
        for boundary in SENTENCE:
            self.assertEqual(tuple(name.queryText().getTextAtOffset(5, boundary)),
                             ("a.b 12.5 x", 0, 10))
        name.queryEditableText().setTextContents("Ali")
        game.keys(PROMPT_TITLE, "key", "Return")
        limit = wait_for("the time prompt", lambda: (lambda f: f if f is not None and
                                                     f.name == TIME_PROMPT else None)(
                                                         game.focused()))
        self.assertAsGtk(limit, LIMITS, "the time prompt")
        limit.queryEditableText().setTextContents("300")
        game.keys(PROMPT_TITLE, "key", "Return")
        game.window()
        game.wait_focus("خانه اول")
        boxes = [c for c in busgame.descendants(game.window()) if c.getRoleName() == "text"]
        self.assertEqual(len(boxes), 10)
        # Not the tenth: a character there plays the guess.
        for i in (0, 8):
            self.assertAsGtk(boxes[i], BOX_TEXTS, f"box {i + 1}")
            t = boxes[i].queryText()
            end = pyatspi.TEXT_BOUNDARY_SENTENCE_END
            self.assertEqual(tuple(t.getTextAtOffset(1, end)), ("", 1, 1))
            self.assertEqual(tuple(t.getTextBeforeOffset(1, end)), (BOX_TEXTS[-1], 0, 1))
            boxes[i].queryEditableText().setTextContents("")
        self.assertIsNone(game.process.poll())


class WordSteps(unittest.TestCase):
    """What Orca reads at Ctrl+Left and Ctrl+Right: one caret-moved event per move, carrying the
    new offset, which the field's caret then has, with nothing selected; and no event where the
    caret stays."""

    def setUp(self):
        Atspi.set_timeout(HANG_GUARD_MS, 30000)
        self.game = Game(BINARY)
        self.addCleanup(self.game.close)
        self.moves = []
        pyatspi.Registry.registerEventListener(self._moved, "object:text-caret-moved")
        self.addCleanup(pyatspi.Registry.deregisterEventListener, self._moved,
                        "object:text-caret-moved")

    def _moved(self, event):
        try:
            if event.host_application.get_process_id() == self.game.process.pid:
                self.moves.append(event.detail1)
        except Exception:
            pass

    def test_word_steps_move_the_caret_as_the_text_runs(self):
        game = self.game
        game.top_level(PROMPT_TITLE, roles=("dialog",))
        name = game.wait_focus(NAME_PROMPT)
        t = name.queryText()
        for text, steps in WORD_STEPS:
            name.queryEditableText().setTextContents(text)
            wait_for(f"the name {text!r}", lambda: t.getText(0, -1) == text)
            game.keys(PROMPT_TITLE, "key", "Home")
            wait_for("the caret at 0", lambda: t.caretOffset == 0 and 0 in self.moves)
            self.moves.clear()
            caret = 0
            for i, (key, offset) in enumerate(steps):
                game.keys(PROMPT_TITLE, "key", f"ctrl+{key}")
                if offset == caret:
                    continue
                what = f"{text!r} step {i + 1}, Ctrl+{key}"
                wait_for(f"{what}: an event", lambda: self.moves)
                self.assertEqual((self.moves, t.caretOffset, t.getNSelections()),
                                 ([offset], offset, 0), what)
                self.moves.clear()
                caret = offset


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main()

"""The events a screen reader relies on come in its order, over the real accessibility bus: a
text field's focus event before any caret or selection event of it, and a prompt's field heard
of only once its dialog is active and the field focused. Orca 43 takes a caret event of a field
it does not know for the new focus, and then says nothing at the focus event: the first Tab into
each box was silent, and a prompt's default text was said before its dialog.

Steps: the name prompt (with a default name), the name prompt asked anew, the time prompt,
Tab into each box, Tab to the button and Shift+Tab back into the tenth box, a click into a box,
Shift+Tab into a full box.

Usage: onbus.sh python3 focus_on_bus.py VARNOK_BINARY"""

import subprocess
import sys
import unittest

import pyatspi

import busgame
from busgame import NAME_PROMPT, PROMPT_TITLE, TIME_PROMPT, WINDOW_TITLE, Game, wait_for

BINARY = None
BOXES = ["خانه اول", "خانه دوم", "خانه سوم", "خانه چهارم", "خانه پنجم", "خانه ششم",
         "خانه هفتم", "خانه هشتم", "خانه نهم", "خانه دهم"]
BUTTON = "حدس بزن"
EVENTS = ("object:state-changed:focused", "object:text-caret-moved",
          "object:text-selection-changed", "window:activate")


class EventOrder(unittest.TestCase):
    def setUp(self):
        self.game = Game(BINARY)
        self.addCleanup(self.game.close)
        self.heard = []
        self.faults = []
        for kind in EVENTS:
            pyatspi.Registry.registerEventListener(self._heard, kind)
            self.addCleanup(pyatspi.Registry.deregisterEventListener, self._heard, kind)

    def _heard(self, event):
        try:
            if event.host_application.get_process_id() != self.game.process.pid:
                return
            if event.type == "object:state-changed:focused" and event.detail1 != 1:
                return
            # By role, not its name: newer AT-SPI names a push button "button".
            self.heard.append((event.type, event.source.getRole(), event.source.name))
        except Exception:
            pass  # an object gone while the event came in

    def step(self, what, name, role=pyatspi.ROLE_TEXT, window=None):
        """What came in until the focus event of `name`: the events before it, in order. The
        focus itself must come."""
        focus = ("object:state-changed:focused", role, name)
        wait_for(f"the focus event of {name!r} after {what}", lambda: focus in self.heard)
        busgame.pump()
        events = self.heard[:self.heard.index(focus)]
        after = self.heard[self.heard.index(focus) + 1:]
        self.heard.clear()
        early = [e[0] for e in events if e[2] == name and e[0] != "window:activate"]
        if early:
            self.faults.append(f"{what}: before the focus event of {name!r}: {early}")
        if window is not None and ("window:activate", pyatspi.ROLE_DIALOG, window) not in events:
            self.faults.append(f"{what}: the focus came before the dialog was activated")
        return after

    def keys(self, title, *args):
        self.game.keys(title, *args)

    def test_focus_comes_before_the_fields_caret_and_selection(self):
        game = self.game
        game.top_level(PROMPT_TITLE, roles=("dialog",))
        self.step("the name prompt opening", NAME_PROMPT, window=PROMPT_TITLE)
        self.keys(PROMPT_TITLE, "key", "Escape")
        self.step("the name prompt asked anew", NAME_PROMPT, window=PROMPT_TITLE)
        self.keys(PROMPT_TITLE, "key", "Return")
        self.step("the time prompt opening", TIME_PROMPT, window=PROMPT_TITLE)
        self.keys(PROMPT_TITLE, "key", "Return")
        game.window()
        self.step("the window opening", BOXES[0])
        for name in BOXES[1:]:
            self.keys(WINDOW_TITLE, "key", "Tab")
            self.step(f"Tab into {name}", name)
        self.keys(WINDOW_TITLE, "key", "Tab")
        self.step("Tab to the button", BUTTON, role=pyatspi.ROLE_PUSH_BUTTON)
        self.keys(WINDOW_TITLE, "key", "shift+Tab")
        self.step("Shift+Tab from the button", BOXES[9])

        # A click into the fifth box, at its middle as the bus gives it.
        box = next(o for o in busgame.descendants(game.window()) if o.name == BOXES[4])
        e = box.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        subprocess.run(["xdotool", "mousemove", "--sync", str(e.x + e.width // 2),
                        str(e.y + e.height // 2), "click", "1"], check=True)
        self.step(f"a click into {BOXES[4]}", BOXES[4])

        # The game moves on to the sixth box; Shift+Tab comes back into the full fifth, whose
        # digit is then selected, as the screen reader reads it with the focus.
        self.keys(WINDOW_TITLE, "type", "1")
        self.step("a digit typed", BOXES[5])
        self.keys(WINDOW_TITLE, "key", "shift+Tab")
        self.step(f"Shift+Tab into the full {BOXES[4]}", BOXES[4])
        wait_for("the digit selected", lambda: tuple(box.queryText().getSelection(0)) == (0, 1))
        self.assertIsNone(game.process.poll())
        self.assertFalse(self.faults, "\n".join(["events out of order:", *self.faults]))


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main()

"""The real game, seen as a screen reader sees it: over the accessibility bus, typed into
with the X keyboard. Run inside tests/a11y/onbus.sh, with Debian's Python (python3-pyatspi),
xdotool and ImageMagick's import."""

import os
import subprocess
import tempfile
import time

import pyatspi
from gi.repository import Gio, GLib

from hangguard import HANG_GUARD_S
from leakcheck import with_leak_suppressions

# The window's title on the desktop, and its name on the bus.
WINDOW_TITLE = "Varnok"
WINDOW_NAME = "وارنوک"
PROMPT_TITLE = "وارنوک"
WIN_TITLE = "پايان"
NAME_PROMPT = "لطفا نام خود را وارد نماييد"
TIME_PROMPT = "لطفا مدت زمان بازي را از 10 تا 300 ثانيه مشخص نماييد"
BOARD_NAME = "صفحه حدس\u200cها"
RIGHT = "درست"
WRONG = "نادرست"
EMPTY = "خالی"


def pump():
    """Delivers the bus events that have come in to their listeners."""
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


def wait_for(what, probe, timeout=HANG_GUARD_S):
    """Polls `probe` until it returns something true and returns that."""
    end = time.monotonic() + timeout
    last_error = None
    while time.monotonic() < end:
        pump()
        try:
            found = probe()
            if found:
                return found
        except Exception as e:  # an object may go away while we look at it
            last_error = e
        time.sleep(0.05)
    raise AssertionError(f"timed out waiting for {what}" +
                         (f" (last error: {last_error})" if last_error else ""))


def descendants(root, depth=0):
    yield root
    if depth > 12:
        return
    for i in range(root.childCount):
        child = root.getChildAtIndex(i)
        if child is not None:
            yield from descendants(child, depth + 1)


def verdict_of(name):
    """Splits a cell's name into its character and its verdict."""
    text, _, verdict = name.rpartition(" ")
    assert verdict in (RIGHT, WRONG), f"cell name without a verdict: {name!r}"
    return text, verdict


class Game:
    def __init__(self, binary, profile="C:\\Users\\Ali"):
        self.cache = tempfile.TemporaryDirectory()
        env = dict(os.environ, XDG_CACHE_HOME=self.cache.name, USERPROFILE=profile)
        env.pop("QT_QPA_PLATFORM", None)
        env = with_leak_suppressions(env)
        # What a screen reader would speak on its own: the notifications that show.
        self.spoken = []
        pyatspi.Registry.registerEventListener(self._heard, "object:state-changed:showing")
        self.process = subprocess.Popen([binary], env=env)

    def _heard(self, event):
        try:
            if event.detail1 == 1 and event.source.getRoleName() == "notification" and \
                    event.host_application.get_process_id() == self.process.pid:
                self.spoken.append(event.source.name)
        except Exception:
            pass

    def close(self):
        pyatspi.Registry.deregisterEventListener(self._heard, "object:state-changed:showing")
        if self.process.poll() is None:
            self.process.terminate()
        try:
            self.process.wait(timeout=HANG_GUARD_S)
        except subprocess.TimeoutExpired:
            # A game that is stuck does not end on SIGTERM; the test has failed already.
            self.process.kill()
            self.process.wait()
            raise
        finally:
            self.cache.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # The bus.
    def app(self):
        def find():
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                if app is not None and app.get_process_id() == self.process.pid:
                    return app
            return None
        return wait_for("the game on the accessibility bus", find)

    def top_level(self, title, roles=("frame", "dialog", "alert", "window")):
        def find():
            app = self.app()
            for i in range(app.childCount):
                w = app.getChildAtIndex(i)
                if w is not None and w.name == title and w.getRoleName() in roles and \
                        w.getState().contains(pyatspi.STATE_SHOWING):
                    return w
            return None
        return wait_for(f"a window named {title!r}", find)

    def focused(self):
        for obj in descendants(self.app()):
            if obj.getState().contains(pyatspi.STATE_FOCUSED):
                return obj
        return None

    def wait_focus(self, name, role="text"):
        return wait_for(f"the focus on {role} {name!r}",
                        lambda: (lambda f: f if f is not None and f.name == name and
                                 f.getRoleName() == role else None)(self.focused()))

    def window(self):
        return self.top_level(WINDOW_NAME, roles=("frame",))

    def board(self):
        window = self.window()
        return wait_for("the board's table",
                        lambda: next((c for c in descendants(window)
                                      if c.getRoleName() == "table"), None))

    def notification(self):
        window = self.window()
        return next((c for c in descendants(window) if c.getRoleName() == "notification"), None)

    def rows(self):
        """The board's cells by row, as names."""
        table = self.board().queryTable()
        return [[table.getAccessibleAt(r, c).name for c in range(table.nColumns)]
                for r in range(table.nRows)]

    # The keyboard.
    def x_window(self, title):
        out = wait_for(f"an X window named {title!r}", lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid),
             "--name", f"^{title}$"], capture_output=True, text=True).stdout.split())
        return out[-1]

    def keys(self, title, *xdotool_args):
        """Focuses the top-level window named `title` and runs one xdotool command there."""
        subprocess.run(["xdotool", "windowfocus", "--sync", self.x_window(title)], check=True)
        subprocess.run(["xdotool", *xdotool_args], check=True)

    def answer_prompts(self, limit="300"):
        self.top_level(PROMPT_TITLE, roles=("dialog",))
        self.wait_focus(NAME_PROMPT)
        self.keys(PROMPT_TITLE, "key", "Return")
        wait_for("the time prompt", lambda: self.focused() is not None and
                 self.focused().name == TIME_PROMPT)
        self.keys(PROMPT_TITLE, "key", "ctrl+a")
        self.keys(PROMPT_TITLE, "type", limit)
        self.keys(PROMPT_TITLE, "key", "Return")
        self.window()
        self.wait_focus("خانه اول")

    def guess(self, digits, count):
        """Types one guess into the boxes and waits for the turn's announcement, which it
        returns."""
        self.keys(WINDOW_TITLE, "type", "--delay", "30", digits)
        return wait_for(f"the announcement of guess {count}",
                        lambda: self.announced(count))

    def announced(self, count):
        """The announcement of guess `count`, once it is there."""
        said = self.notification()
        prefix = f"حدس {count}."
        return said.name if said is not None and said.name.startswith(prefix) else None

    def win_message(self):
        app = self.app()
        for i in range(app.childCount):
            w = app.getChildAtIndex(i)
            if w is not None and w.name == WIN_TITLE and \
                    w.getState().contains(pyatspi.STATE_SHOWING):
                return w
        return None

    # The pixels.
    def screen(self):
        """The whole screen as (width, height, RGB bytes)."""
        ppm = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"],
                             capture_output=True, check=True).stdout
        fields = []
        pos = 0
        while len(fields) < 4:
            while ppm[pos:pos + 1].isspace():
                pos += 1
            end = pos
            while not ppm[end:end + 1].isspace():
                end += 1
            fields.append(ppm[pos:end])
            pos = end
        assert fields[0] == b"P6" and fields[3] == b"255", fields
        return int(fields[1]), int(fields[2]), ppm[pos + 1:]


def colour_under(screen, extents):
    """'blue', 'red' or None: which of the game's two colours the pixels under `extents` show."""
    width, _, rgb = screen
    blue = red = 0
    for y in range(extents.y, extents.y + extents.height):
        for x in range(extents.x, extents.x + extents.width):
            i = (y * width + x) * 3
            r, g, b = rgb[i], rgb[i + 1], rgb[i + 2]
            blue += b > 150 and r < 90 and g < 90
            red += r > 150 and b < 90 and g < 90
    if blue > 3 * red and blue > 10:
        return "blue"
    if red > 3 * blue and red > 10:
        return "red"
    return None


INT_MAX = 2**31 - 1
INT_MIN = -2**31


class Answer:
    """One call's outcome: its reply (a tuple) or the D-Bus error's name, and how long it took."""

    def __init__(self, reply, error, ms):
        self.reply, self.error, self.ms = reply, error, ms

    def __repr__(self):
        return f"{self.reply!r}" if self.error is None else f"error {self.error}"


class RawBus:
    """Calls any method of the game's objects, with any arguments, straight over the
    accessibility bus: what a hostile client sends, and no library in between that checks it."""

    def __init__(self, game):
        session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                    "GetAddress", None, None, Gio.DBusCallFlags.NONE, 10000,
                                    None).unpack()[0]
        self.bus = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
            Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        self.game = game
        self.name = wait_for("the game's name on the accessibility bus", self._find_name)

    def _find_name(self):
        names = self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus", "ListNames", None, None,
                                   Gio.DBusCallFlags.NONE, 10000, None).unpack()[0]
        for name in names:
            if not name.startswith(":"):
                continue
            try:
                pid = self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                         "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                         GLib.Variant("(s)", (name,)), None,
                                         Gio.DBusCallFlags.NONE, 10000, None).unpack()[0]
            except GLib.Error:
                continue
            if pid == self.game.process.pid:
                return name
        return None

    def call(self, path, interface, method, signature="", args=(), timeout=HANG_GUARD_S):
        """The answer to one call; a call not answered within `timeout` (the hang guard) has
        the error "timeout"."""
        body = GLib.Variant(f"({signature})", tuple(args)) if signature else None
        start = time.monotonic()
        try:
            reply = self.bus.call_sync(self.name, path, interface, method, body, None,
                                       Gio.DBusCallFlags.NO_AUTO_START, int(timeout * 1000),
                                       None)
            return Answer(reply.unpack(), None, (time.monotonic() - start) * 1000)
        except GLib.Error as e:
            ms = (time.monotonic() - start) * 1000
            if e.matches(Gio.io_error_quark(), Gio.IOErrorEnum.TIMED_OUT):
                return Answer(None, "timeout", ms)
            return Answer(None, Gio.DBusError.get_remote_error(e) or e.message, ms)

    def get(self, path, interface, prop):
        return self.call(path, "org.freedesktop.DBus.Properties", "Get", "ss", (interface, prop))

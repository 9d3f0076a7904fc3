"""The real game when a D-Bus bus it would use does not answer: its session bus's daemon
stopped, a socket that takes the connection and never answers, an address to nothing; the
accessibility bus's daemon stopped or gone, its launcher stopped. Each time the game must show
its first prompt, take keys, play two guesses and end on a signal with status 0, its scratch
folder empty. With healthy buses it must also be on the accessibility bus.

Run inside tests/window/onx.sh (a private Xvfb); the buses are the test's own, one session bus
(and, through it, one accessibility bus) per row. Needs xdotool.

Usage: onx.sh python3 silent_buses.py VARNOK_BINARY"""

import os
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

from hangguard import HANG_GUARD_S, wait_until
from leakcheck import with_leak_suppressions

BINARY = None
PROMPT_TITLE = "وارنوک"
WINDOW_TITLE = "Varnok"
# 9 is never in the code, so these guesses never win and the game goes on.
GUESS = "9999999999"


def bus_call(address, *args):
    """dbus-send on the bus at `address`; its reply's text."""
    return subprocess.run(["dbus-send", f"--bus={address}", "--print-reply", *args],
                          capture_output=True, text=True, check=True,
                          timeout=HANG_GUARD_S).stdout


def owner_pid(address, name):
    reply = bus_call(address, "--dest=org.freedesktop.DBus", "/",
                     "org.freedesktop.DBus.GetConnectionUnixProcessID", f"string:{name}")
    return int(reply.split()[-1])


class SessionBus:
    """A private session bus of the test's own, and what it starts."""

    def __init__(self, folder):
        config = os.path.join(folder, "session.conf")
        with open(config, "w") as f:
            f.write(f"""<busconfig><type>session</type><listen>unix:dir={folder}</listen>
<standard_session_servicedirs/><policy context="default">
<allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/>
</policy></busconfig>""")
        # The launcher keeps its settings in memory, never in the home folder.
        env = dict(os.environ, GSETTINGS_BACKEND="memory")
        self.daemon = subprocess.Popen(["dbus-daemon", f"--config-file={config}", "--nofork",
                                        "--print-address=1"], stdout=subprocess.PIPE,
                                       stderr=subprocess.DEVNULL, env=env, text=True)
        self.address = self.daemon.stdout.readline().strip()

    def start_a11y(self):
        """Has the launcher start the accessibility bus, as a desktop session does; returns the
        launcher's and the accessibility bus daemon's process numbers."""
        self.a11y_address = bus_call(self.address, "--dest=org.a11y.Bus", "/org/a11y/bus",
                                     "org.a11y.Bus.GetAddress").split('"')[1]
        launcher = owner_pid(self.address, "org.a11y.Bus")
        daemon = owner_pid(self.a11y_address, "org.freedesktop.DBus")
        return launcher, daemon

    def screen_reader_on(self):
        bus_call(self.address, "--dest=org.a11y.Bus", "/org/a11y/bus",
                 "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status",
                 "string:ScreenReaderEnabled", "variant:boolean:true")

    def stop(self, pid):
        os.kill(pid, signal.SIGSTOP)

    def close(self):
        # All that the daemon started: the launcher is handed to init as it is activated, and its
        # bus and registry with it, but each of them has this bus's unique address in its
        # environment.
        tree = [self.daemon.pid]
        mark = f"DBUS_SESSION_BUS_ADDRESS={self.address}\0".encode()
        for entry in os.listdir("/proc"):
            try:
                if entry.isdigit() and mark in open(f"/proc/{entry}/environ", "rb").read():
                    tree.append(int(entry))
            except OSError:
                pass
        for pid in reversed(tree):
            for sig in (signal.SIGCONT, signal.SIGTERM):
                try:
                    os.kill(pid, sig)
                except ProcessLookupError:
                    pass
        self.daemon.wait(timeout=HANG_GUARD_S)
        self.daemon.stdout.close()
        for pid in tree[1:]:
            wait_until(f"process {pid} to end", lambda: ended(pid))


def ended(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
    except OSError:
        return True


def visible_windows(pid, title):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name",
                          f"^{title}$"], capture_output=True, text=True).stdout
    return out.split()


def keys(window, *xdotool_args):
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
    subprocess.run(["xdotool", *xdotool_args], check=True)


def records(cache):
    try:
        with open(os.path.join(cache, "varnok", "score.dat"), "rb") as f:
            return f.read().count(b"\r\n")
    except FileNotFoundError:
        return 0


def idle(pid):
    """The main thread sleeps in poll: its event loop waits."""
    try:
        with open(f"/proc/{pid}/task/{pid}/stat") as stat, \
                open(f"/proc/{pid}/task/{pid}/wchan") as wchan:
            return ") S " in stat.read() and "poll" in wchan.read()
    except OSError:
        return False


def on_the_bus(address, pid):
    """True when a connection of process `pid` is on the bus at `address`."""
    names = bus_call(address, "--dest=org.freedesktop.DBus", "/",
                     "org.freedesktop.DBus.ListNames")
    for name in [w.strip('"') for w in names.split() if w.startswith('":')]:
        try:
            if owner_pid(address, name) == pid:
                return True
        except subprocess.CalledProcessError:
            pass  # gone since
    return False


class SilentBuses(unittest.TestCase):
    # (row, what is done to the buses, the game's environment beyond the session bus)
    ROWS = [
        ("healthy buses, a screen reader on", "healthy", {}),
        ("healthy buses, accessibility always on", "healthy",
         {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}),
        ("the accessibility bus stopped, a screen reader on", "a11y stopped", {}),
        ("the accessibility bus stopped, accessibility always on", "a11y stopped",
         {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}),
        ("the accessibility bus gone, its launcher stopped", "a11y gone", {}),
        ("the accessibility launcher stopped", "launcher stopped", {}),
        ("the session bus stopped", "session stopped", {}),
        ("the session bus a socket that never answers", "session mute", {}),
        ("the session bus an address to nothing", "session none", {}),
        ("the accessibility bus named, stopped", "a11y named stopped",
         {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}),
    ]

    def test_the_game_plays_whatever_bus_does_not_answer(self):
        only = os.environ.get("ROW", "")
        for row, fault, extra in self.ROWS:
            if only not in row:
                continue
            with self.subTest(row):
                self.play_with(fault, extra)

    def play_with(self, fault, extra):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        cache = os.path.join(folder.name, "cache")
        # The name prompt's default name, Ali, comes from the profile.
        env = dict(os.environ, XDG_CACHE_HOME=cache, QT_QPA_PLATFORM="xcb",
                   USERPROFILE="C:\\Users\\Ali", **extra)
        env.pop("AT_SPI_BUS_ADDRESS", None)
        env = with_leak_suppressions(env)
        session = None
        a11y_address = None
        if fault == "session mute":
            # Takes every connection and never says a word.
            listener = socket.socket(socket.AF_UNIX)
            listener.bind(os.path.join(folder.name, "mute"))
            listener.listen(8)
            self.addCleanup(listener.close)
            env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={folder.name}/mute"
        elif fault == "session none":
            env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={folder.name}/nothing"
        else:
            session = SessionBus(folder.name)
            self.addCleanup(session.close)
            env["DBUS_SESSION_BUS_ADDRESS"] = session.address
            launcher, daemon = session.start_a11y()
            a11y_address = session.a11y_address
            if "QT_LINUX_ACCESSIBILITY_ALWAYS_ON" not in extra:
                session.screen_reader_on()
            if fault in ("a11y stopped", "a11y named stopped"):
                session.stop(daemon)
            elif fault == "a11y gone":
                session.stop(launcher)
                os.kill(daemon, signal.SIGKILL)
            elif fault == "launcher stopped":
                session.stop(launcher)
            elif fault == "session stopped":
                session.stop(session.daemon.pid)
            if fault == "a11y named stopped":
                env["AT_SPI_BUS_ADDRESS"] = a11y_address

        started = time.monotonic()
        game = subprocess.Popen([BINARY], env=env)
        self.addCleanup(lambda: game.poll() is None and (game.kill(), game.wait()))
        first = wait_until("the name prompt", lambda: visible_windows(game.pid, PROMPT_TITLE))
        print(f"{fault}{' ' + str(extra) if extra else ''}: the first prompt after "
              f"{time.monotonic() - started:.2f} s", file=sys.stderr)
        keys(first[-1], "key", "Return")
        second = wait_until("the time prompt", lambda: [
            w for w in visible_windows(game.pid, PROMPT_TITLE) if w not in first])
        keys(second[-1], "key", "ctrl+a")
        keys(second[-1], "type", "300")
        keys(second[-1], "key", "Return")
        window = wait_until("the game's window",
                            lambda: visible_windows(game.pid, WINDOW_TITLE))[-1]
        for count in (1, 2):
            keys(window, "type", "--delay", "30", GUESS)
            wait_until(f"guess {count} in the history", lambda: records(cache) == count)

        if fault == "healthy":
            self.assertTrue(on_the_bus(a11y_address, game.pid),
                            "the game is on the accessibility bus")

        wait_until("the game's event loop to wait", lambda: idle(game.pid))
        game.send_signal(signal.SIGTERM)
        self.assertEqual(game.wait(timeout=HANG_GUARD_S), 0)
        left = [os.path.join(root, name) for root, _, names in os.walk(cache) for name in names]
        self.assertEqual(left, [], "the scratch folder is left empty")


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main()

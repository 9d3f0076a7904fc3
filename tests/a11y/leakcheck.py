"""The game's environment for a build with the leak checker: Qt's own leaks on the bus are not
the game's (qt-atspi-leaks.supp), and whole stacks, through Qt's frames, let the suppressions
tell them. Kept apart from busgame.py, whose import of pyatspi asks the bus at once."""

import os

HERE = os.path.dirname(os.path.abspath(__file__))


def with_leak_suppressions(env):
    """Returns `env` with the leak checker's suppressions and whole stacks added."""
    env = dict(env)
    env["LSAN_OPTIONS"] = ":".join(filter(None, [
        f"suppressions={HERE}/qt-atspi-leaks.supp", os.environ.get("LSAN_OPTIONS")]))
    env["ASAN_OPTIONS"] = ":".join(filter(None, [
        os.environ.get("ASAN_OPTIONS"), "fast_unwind_on_malloc=0"]))
    return env

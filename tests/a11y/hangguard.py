"""The bound on a wait for a real process or window in the Python tests: a hang guard that fails
a stuck test instead of hanging it, generous enough for the sanitizer build on two busy cores;
never a measure of how fast anything is."""

import time

HANG_GUARD_S = 90.0


def wait_until(what, probe, timeout=HANG_GUARD_S):
    """Polls `probe` until it returns something true and returns that."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        found = probe()
        if found:
            return found
        time.sleep(0.05)
    raise AssertionError(f"timed out waiting for {what}")

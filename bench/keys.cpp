// bench_keys WINDOW turns|echo N
// Presses keys with XTest into the focused window WINDOW and times each key that matters from
// its press to the first pixels it changes in WINDOW (XDamage), in ms, one line each.
// turns: N guesses of ten digits that end in 9, the game's turn being the tenth key; the
//        first nine are typed and waited for untimed.
// echo:  N times one digit into the focused box and a backspace, the digit timed: the
//        keystroke echo of a bare line edit.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

Display *dpy = nullptr;
Damage damage = 0;
int damageEvent = 0;

double nowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Drops the damage so far, after the window has been quiet for `quietMs`.
void settle(double quietMs)
{
    // A damage that has reported once reports again only once subtracted.
    XDamageSubtract(dpy, damage, None, None);
    XFlush(dpy);
    double last = nowMs();
    while (nowMs() - last < quietMs) {
        pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
        if (XPending(dpy) || poll(&fd, 1, 5) > 0) {
            while (XPending(dpy)) {
                XEvent e;
                XNextEvent(dpy, &e);
                if (e.type == damageEvent + XDamageNotify)
                    last = nowMs();
            }
            XDamageSubtract(dpy, damage, None, None);
            XFlush(dpy);
        }
    }
}

// Presses and releases the key of `keysym`; the ms until the window next changes, or -1.
double press(const char *keysym)
{
    const KeyCode code = XKeysymToKeycode(dpy, XStringToKeysym(keysym));
    XDamageSubtract(dpy, damage, None, None);
    XSync(dpy, False);
    while (XPending(dpy)) {
        XEvent e;
        XNextEvent(dpy, &e);
    }
    const double start = nowMs();
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    XFlush(dpy);
    while (nowMs() - start < 3000) {
        pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
        if (!XPending(dpy) && poll(&fd, 1, 50) <= 0)
            continue;
        while (XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
            if (e.type == damageEvent + XDamageNotify)
                return nowMs() - start;
        }
    }
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    dpy = XOpenDisplay(nullptr);
    int damageError = 0, xtestEvent, xtestError, major, minor;
    if (argc != 4 || !dpy || !XDamageQueryExtension(dpy, &damageEvent, &damageError) ||
        !XTestQueryExtension(dpy, &xtestEvent, &xtestError, &major, &minor)) {
        std::fputs("usage: bench_keys WINDOW turns|echo N (needs DISPLAY with XDamage, XTest)\n",
                   stderr);
        return 2;
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const Window window = Window(std::strtoul(argv[1], nullptr, 0));
    const bool turns = !std::strcmp(argv[2], "turns");
    const int n = std::atoi(argv[3]);
    damage = XDamageCreate(dpy, window, XDamageReportNonEmpty);
    settle(300);
    const char *digits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    for (int k = 0; k < n; ++k) {
        if (turns) {
            // Guess k + 1, different each turn, never the code: it ends in 9.
            for (int i = 0; i < 9; ++i) {
                if (press(digits[(k + i) % 9]) < 0)
                    return 1;
                settle(40);
            }
            const double ms = press("9");
            if (ms < 0)
                return 1;
            std::printf("turn %d %.3f\n", k + 1, ms);
            settle(250);
        } else {
            const double ms = press(digits[1 + k % 8]);
            if (ms < 0)
                return 1;
            std::printf("echo %d %.3f\n", k + 1, ms);
            settle(40);
            if (press("BackSpace") < 0)
                return 1;
            settle(100);
        }
        std::fflush(stdout);
    }
    XDamageDestroy(dpy, damage);
    XCloseDisplay(dpy);
    return 0;
}

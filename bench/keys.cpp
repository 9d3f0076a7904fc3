// bench_keys WINDOW turns|echo N [FIRST]
// Presses keys with XTest into the focused window WINDOW and times each key that matters from
// its press to its pixels in WINDOW (XDamage), in ms, one line each.
// turns: N guesses of ten digits that end in 9, the game's turn being the tenth key, the first
//        of them the game's turn FIRST (1 unless given: the board empty at the start); the
//        first nine keys are typed and waited for untimed. The turn is timed to the damage
//        that covers the new row's cells (game::boardGeometry), which need not be the first
//        damage, and to its last damage, the whole turn on screen (the window then quiet for
//        100 ms; the countdown's caption left out): each line is
//        "turn K ROW_MS FIRST_MS LAST_MS". Turn 9 is the one that starts the board afresh.
// echo:  N times one digit into the focused box and a backspace, the digit timed to the first
//        pixels it changes: the keystroke echo of a bare line edit.
#include "support/fakescreen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

struct Timing
{
    double first = -1; // the first damage
    double covered = -1; // the damage that completed `cover`
    double last = -1; // with `cover`, the last damage before the window went quiet
};

// Where the countdown's caption, Label3, changes once a second whatever the turn does: left of
// Line3 and between Label2 and the boxes, in the window's pixels at `scale`.
XRectangle countdownArea(double scale)
{
    using namespace window::design;
    const double px = scale / twipsPerPixel;
    const int top = int(std::floor(labels[2].top * px));
    return {0, short(top), (unsigned short)(std::floor(lines[2].x1 * px)),
            (unsigned short)(std::floor(boxTop * px) - top)};
}
double windowScale = 1;

// Presses and releases the key of `keysym`: the ms until the window next changes and, when
// `cover` is given, until the damage since the press covers it and until the last damage
// before 100 ms without any; -1 for none in 3 s. `cover` needs the damage made to report raw
// rectangles.
Timing press(const char *keysym, const std::vector<XRectangle> *cover = nullptr)
{
    const KeyCode code = XKeysymToKeycode(dpy, XStringToKeysym(keysym));
    XDamageSubtract(dpy, damage, None, None);
    XSync(dpy, False);
    while (XPending(dpy)) {
        XEvent e;
        XNextEvent(dpy, &e);
    }
    Region damaged = XCreateRegion();
    const XRectangle countdown = countdownArea(windowScale);
    Timing t;
    const double start = nowMs();
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    XFlush(dpy);
    while (nowMs() - start < 3000 &&
           (t.covered < 0 || (cover && nowMs() - start - t.last < 100))) {
        pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
        if (!XPending(dpy) && poll(&fd, 1, 5) <= 0)
            continue;
        while (XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
            if (e.type != damageEvent + XDamageNotify)
                continue;
            const double ms = nowMs() - start;
            XRectangle area = reinterpret_cast<XDamageNotifyEvent &>(e).area;
            if (cover && area.x >= countdown.x && area.y >= countdown.y &&
                area.x + area.width <= countdown.x + countdown.width &&
                area.y + area.height <= countdown.y + countdown.height)
                continue;
            if (t.first < 0)
                t.first = ms;
            t.last = ms;
            XUnionRectWithRegion(&area, damaged, damaged);
            if (t.covered < 0 &&
                (!cover || std::all_of(cover->begin(), cover->end(), [&](const XRectangle &c) {
                     return XRectInRegion(damaged, c.x, c.y, c.width, c.height) == RectangleIn;
                 })))
                t.covered = ms;
        }
    }
    XDestroyRegion(damaged);
    return t;
}

// The ink of board row `row` (1 to 8) in the window's pixels at `scale`: in each cell, from the
// print's left edge a quarter of a cell across, and the middle of the row step down, where a
// digit's strokes are. The board repaints the prints' areas only, not the gaps between them.
std::vector<XRectangle> rowCells(int row, double scale)
{
    const FakeScreen screen;
    const game::BoardGeometry g = game::boardGeometry(screen);
    const double px = scale / window::design::twipsPerPixel;
    const double top = (g.rowTop(row) + 0.3 * g.rowStep) * px;
    const double bottom = (g.rowTop(row) + 0.85 * g.rowStep) * px;
    std::vector<XRectangle> cells;
    for (int i = 0; i < game::boxCount; ++i) {
        const double left = g.printLeft(i) * px;
        const double right = (g.printLeft(i) + g.pitch() / 4.0) * px;
        cells.push_back({short(std::floor(left)), short(std::floor(top)),
                         (unsigned short)(std::ceil(right) - std::floor(left)),
                         (unsigned short)(std::ceil(bottom) - std::floor(top))});
    }
    return cells;
}

} // namespace

int main(int argc, char *argv[])
{
    dpy = XOpenDisplay(nullptr);
    int damageError = 0, xtestEvent, xtestError, major, minor;
    if ((argc != 4 && argc != 5) || !dpy || !XDamageQueryExtension(dpy, &damageEvent, &damageError) ||
        !XTestQueryExtension(dpy, &xtestEvent, &xtestError, &major, &minor)) {
        std::fputs("usage: bench_keys WINDOW turns|echo N [FIRST] (needs DISPLAY with XDamage, XTest)\n",
                   stderr);
        return 2;
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const Window window = Window(std::strtoul(argv[1], nullptr, 0));
    const bool turns = !std::strcmp(argv[2], "turns");
    const int n = std::atoi(argv[3]);
    const int firstTurn = argc == 5 ? std::atoi(argv[4]) : 1;
    // The turn's damage is read rectangle by rectangle, to see when the row is covered.
    damage = XDamageCreate(dpy, window, turns ? XDamageReportRawRectangles : XDamageReportNonEmpty);
    XWindowAttributes attributes{};
    XGetWindowAttributes(dpy, window, &attributes);
    const double scale = attributes.width / double(window::design::windowWidth);
    windowScale = scale;
    settle(300);
    const char *digits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    for (int k = firstTurn - 1; k < firstTurn - 1 + n; ++k) {
        if (turns) {
            // Guess k + 1, different each turn, never the code: it ends in 9.
            for (int i = 0; i < 9; ++i) {
                if (press(digits[(k + i) % 9]).first < 0)
                    return 1;
                settle(40);
            }
            const std::vector<XRectangle> row = rowCells(k % game::boardRows + 1, scale);
            const Timing t = press("9", &row);
            if (t.covered < 0)
                return 1;
            std::printf("turn %d %.3f %.3f %.3f\n", k + 1, t.covered, t.first, t.last);
            settle(250);
        } else {
            const double ms = press(digits[1 + k % 8]).first;
            if (ms < 0)
                return 1;
            std::printf("echo %d %.3f\n", k + 1, ms);
            settle(40);
            if (press("BackSpace").first < 0)
                return 1;
            settle(100);
        }
        std::fflush(stdout);
    }
    XDamageDestroy(dpy, damage);
    XCloseDisplay(dpy);
    return 0;
}

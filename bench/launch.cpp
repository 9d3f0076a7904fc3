// bench_launch [--runs N] [--warmup N] [--output WINDOW] LABEL=PROGRAM[' 'ARGUMENT]...
// Starts the programs in turn, run after run, and times each from exec to the X server's map
// of its first top-level window and to the first pixels drawn in it (XDamage), so that every
// program is measured the same way; also reads its resident set once it has drawn. With
// --output, the programs are Wayland clients of a compositor whose output is the X window
// WINDOW: the first pixels are then the compositor's first repaint after the spawn, and there
// is no map. Prints each run, each program's medians and, against the program labelled
// "floor", the median of the per-run ratios, which a shared machine's drift hardly moves.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern char **environ;

namespace {

double nowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

std::string windowName(Display *dpy, Window w)
{
    const Atom netName = XInternAtom(dpy, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    std::string name;
    if (XGetWindowProperty(dpy, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        name.assign(reinterpret_cast<char *>(data), count);
        XFree(data);
    }
    return name;
}

long rssKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Run
{
    double mapped = -1;
    double painted = -1;
    double rss = -1; // kB
    std::string name;
};

struct Program
{
    std::string label;
    std::string path;
    std::vector<Run> runs;
};

int damageEvent = 0;

// A program's windows, and with them their damage objects, may be gone before the run lets go
// of them: such errors are expected.
int ignoreErrors(Display *, XErrorEvent *)
{
    return 0;
}

// One start of `program`; the run's times are negative where it timed out.
Run launchOnce(Display *dpy, const Program &program, Window output)
{
    const Window root = DefaultRootWindow(dpy);
    Damage outputDamage = 0;
    if (output)
        outputDamage = XDamageCreate(dpy, output, XDamageReportNonEmpty);
    XSync(dpy, False);
    // Whatever the last program left behind is not this one's.
    while (XPending(dpy)) {
        XEvent e;
        XNextEvent(dpy, &e);
    }
    if (outputDamage)
        XDamageSubtract(dpy, outputDamage, None, None);
    XSync(dpy, False);
    while (XPending(dpy)) {
        XEvent e;
        XNextEvent(dpy, &e);
    }
    // PROGRAM [ARGUMENT]: one argument at most, enough for bench_phases.
    std::string path = program.path, argument;
    if (const auto space = path.find(' '); space != std::string::npos) {
        argument = path.substr(space + 1);
        path.resize(space);
    }
    char *argv[] = {path.data(), argument.empty() ? nullptr : argument.data(), nullptr};
    pid_t pid = 0;
    const double start = nowMs();
    // Lets a program that reads it time its own phases from the spawn.
    setenv("BENCH_SPAWN_MS", std::to_string(start).c_str(), 1);
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) {
        std::perror(path.c_str());
        std::exit(2);
    }
    Run run;
    std::vector<std::pair<Window, Damage>> watched;
    while ((output ? run.painted < 0 : run.mapped < 0 || run.painted < 0) &&
           nowMs() - start < 20000) {
        pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
        if (!XPending(dpy) && poll(&fd, 1, 100) <= 0)
            continue;
        while (XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
            if (e.type == CreateNotify && e.xcreatewindow.parent == root && !output &&
                !e.xcreatewindow.override_redirect) {
                // Watched from its making, so that no drawing after the map is missed.
                watched.emplace_back(e.xcreatewindow.window,
                                     XDamageCreate(dpy, e.xcreatewindow.window,
                                                   XDamageReportNonEmpty));
            } else if (e.type == MapNotify && e.xmap.event == root &&
                       !e.xmap.override_redirect && run.mapped < 0 && !output) {
                run.mapped = nowMs() - start;
                run.name = windowName(dpy, e.xmap.window);
            } else if (e.type == damageEvent + XDamageNotify && run.painted < 0 &&
                       (output || run.mapped >= 0)) {
                run.painted = nowMs() - start;
                run.rss = double(rssKb(pid));
            }
        }
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    for (auto &[w, d] : watched)
        XDamageDestroy(dpy, d);
    if (outputDamage)
        XDamageDestroy(dpy, outputDamage);
    XSync(dpy, False);
    return run;
}

} // namespace

int main(int argc, char *argv[])
{
    int runs = 30;
    int warmup = 2;
    Window output = 0;
    std::vector<Program> programs;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--warmup") && i + 1 < argc)
            warmup = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--output") && i + 1 < argc)
            output = Window(std::strtoul(argv[++i], nullptr, 0));
        else if (const char *eq = std::strchr(argv[i], '='))
            programs.push_back({std::string(argv[i], std::size_t(eq - argv[i])), eq + 1, {}});
    }
    Display *dpy = XOpenDisplay(nullptr);
    int damageError = 0;
    if (!dpy || programs.empty() || !XDamageQueryExtension(dpy, &damageEvent, &damageError)) {
        std::fputs("usage: bench_launch [--runs N] [--warmup N] [--output WINDOW] LABEL=PROGRAM..."
                   " (needs DISPLAY with XDamage)\n",
                   stderr);
        return 2;
    }
    XSetErrorHandler(ignoreErrors);
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);

    bool first = true;
    for (int run = -warmup; run < runs; ++run) {
        for (Program &p : programs) {
            // Lets the server and the page cache settle after the last program.
            if (!first)
                usleep(200 * 1000);
            first = false;
            const Run r = launchOnce(dpy, p, output);
            if (r.painted < 0) {
                std::fprintf(stderr, "%s: nothing drawn within 20 s\n", p.label.c_str());
                return 1;
            }
            if (run >= 0) {
                p.runs.push_back(r);
                std::printf("run %s %d mapped %.2f painted %.2f rss %.0f %s\n", p.label.c_str(),
                            run, r.mapped, r.painted, r.rss, r.name.c_str());
            }
        }
    }
    const Program *floor = nullptr;
    for (const Program &p : programs)
        if (p.label == "floor")
            floor = &p;
    for (const Program &p : programs) {
        std::vector<double> mapped, painted, rss, rMapped, rPainted, rRss;
        for (std::size_t i = 0; i < p.runs.size(); ++i) {
            const Run &r = p.runs[i];
            mapped.push_back(r.mapped);
            painted.push_back(r.painted);
            rss.push_back(r.rss);
            if (floor && i < floor->runs.size()) {
                const Run &f = floor->runs[i];
                rMapped.push_back(r.mapped / f.mapped);
                rPainted.push_back(r.painted / f.painted);
                rRss.push_back(r.rss / f.rss);
            }
        }
        std::printf("median %s mapped %.2f painted %.2f rss %.0f\n", p.label.c_str(),
                    median(mapped), median(painted), median(rss));
        if (floor && &p != floor)
            std::printf("ratio %s mapped %.3f painted %.3f rss %.3f\n", p.label.c_str(),
                        median(rMapped), median(rPainted), median(rRss));
    }
    XCloseDisplay(dpy);
    return 0;
}

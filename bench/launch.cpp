// bench_launch [--runs N] [--warmup N] LABEL=PROGRAM[' 'ARGUMENT]...
// Starts the programs in turn, run after run, and times each from exec to the X server's map
// of its first top-level window, so that every program is measured the same way; prints each
// run and the median per program in milliseconds.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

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

struct Program
{
    std::string label;
    std::string path;
    std::vector<double> times;
};

// Milliseconds from spawn to the first top-level map, or a negative number on time-out.
double launchOnce(Display *dpy, const Program &program, std::string &name)
{
    const Window root = DefaultRootWindow(dpy);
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
    double mapped = -1;
    while (mapped < 0 && nowMs() - start < 20000) {
        pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
        if (!XPending(dpy) && poll(&fd, 1, 100) <= 0)
            continue;
        while (XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
            if (e.type == MapNotify && e.xmap.event == root && !e.xmap.override_redirect &&
                mapped < 0) {
                mapped = nowMs() - start;
                name = windowName(dpy, e.xmap.window);
            }
        }
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return mapped;
}

} // namespace

int main(int argc, char *argv[])
{
    int runs = 30;
    int warmup = 2;
    std::vector<Program> programs;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--warmup") && i + 1 < argc)
            warmup = std::atoi(argv[++i]);
        else if (const char *eq = std::strchr(argv[i], '='))
            programs.push_back({std::string(argv[i], std::size_t(eq - argv[i])), eq + 1, {}});
    }
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy || programs.empty()) {
        std::fputs("usage: bench_launch [--runs N] [--warmup N] LABEL=PROGRAM... (needs DISPLAY)\n",
                   stderr);
        return 2;
    }
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);

    bool first = true;
    for (int run = -warmup; run < runs; ++run) {
        for (Program &p : programs) {
            // Lets the server and the page cache settle after the last program.
            if (!first)
                usleep(200 * 1000);
            first = false;
            std::string name;
            const double ms = launchOnce(dpy, p, name);
            if (ms < 0) {
                std::fprintf(stderr, "%s: no window within 20 s\n", p.label.c_str());
                return 1;
            }
            if (run >= 0) {
                p.times.push_back(ms);
                std::printf("run %s %d %.2f %s\n", p.label.c_str(), run, ms, name.c_str());
            }
        }
    }
    for (Program &p : programs) {
        if (p.times.empty())
            continue;
        std::sort(p.times.begin(), p.times.end());
        const std::size_t n = p.times.size();
        const double median = n % 2 ? p.times[n / 2] : (p.times[n / 2 - 1] + p.times[n / 2]) / 2;
        std::printf("median %s %.2f min %.2f max %.2f\n", p.label.c_str(), median, p.times.front(),
                    p.times.back());
    }
    XCloseDisplay(dpy);
    return 0;
}

// Whole-program figures of Zephrix beside a bare Qt Widgets program, on an Xvfb display with a tray
// host: time from start to the window shown (mapped), resident memory when idle with the window
// shown, and CPU used over an idle period. Not a test; run by hand:
//   bench/window/zephrix_window_bench [--startup-runs N] [--idle-seconds S]
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Pairs the label printed in the result table with the path of the executable that gets started.
struct Program {
    const char* name;
    std::string path;
};

using Child = std::unique_ptr<testsupport::ChildProcess>;

// Starts `argv` with this environment, `extraEnv` added and no session bus; ended when dropped.
Child Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
            int passFd = -1) {
    // Starts from this process's own variables; each extra entry is split at its first '=' and
    // replaces a variable of the same name, so "HOME=/a=b" sets HOME to "/a=b".
    testsupport::Environment env = testsupport::CurrentEnvironment();
    for (const std::string& e : extraEnv) {
        const auto eq = e.find('=');
        env[e.substr(0, eq)] = e.substr(eq + 1);
    }
    env.erase("DBUS_SESSION_BUS_ADDRESS");
    return std::make_unique<testsupport::ChildProcess>(argv, env, passFd);
}

// Reads the first item of the window's _NET_WM_PID property as a CARDINAL. Returns nullopt when
// the call fails or hands back no data, and -1 when the property holds other than exactly one
// item.
std::optional<long> WindowPid(Display* display, Window window) {
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) != Success ||
        data == nullptr) {
        return std::nullopt;
    }
    // Xlib hands format-32 items back as C longs, so the single item is read as a long.
    const long pid = items == 1 ? *reinterpret_cast<long*>(data) : -1;
    XFree(data);
    return pid;
}

// Starts the program and waits for its 551 by 343 window to be mapped; the time that took.
std::optional<double> StartAndWaitShown(Display* display, const std::vector<std::string>& argv,
                                        const std::vector<std::string>& env, Child& child) {
    // Listening on the root for substructure events before the spawn makes sure the child's
    // top-level MapNotify is seen. XSync with discard True drops events already queued, so no
    // earlier map can be matched. The clock starts before the spawn, so process creation counts in
    // the time.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, True);
    const auto start = Clock::now();
    child = Spawn(argv, env);
    const pid_t pid = child->pid();
    const auto deadline = start + std::chrono::seconds(60);
    while (Clock::now() < deadline) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            // Only map events are of interest; configure, create and other substructure events are
            // skipped.
            if (event.type != MapNotify) {
                continue;
            }
            XWindowAttributes attributes;
            // A window whose attributes cannot be read, or whose size is not 551 by 343, is passed
            // over.
            if (!XGetWindowAttributes(display, event.xmap.window, &attributes) ||
                attributes.width != 551 || attributes.height != 343) {
                continue;
            }
            // Matching on the pid keeps out windows of the same size mapped by another process,
            // such as a program from an earlier run that is still running. An empty optional never
            // equals the pid.
            if (WindowPid(display, event.xmap.window) == pid) {
                return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            }
        }
        // When the queue is empty, this waits up to 50 ms for more X traffic, so the 60 s deadline
        // is checked again at least that often. On timeout the child stays in `child` for the
        // caller to end.
        pollfd p{ConnectionNumber(display), POLLIN, 0};
        poll(&p, 1, 50);
    }
    return std::nullopt;
}

// Parses a line such as "VmRSS:   12345 kB": atol skips the spaces after the six-character prefix
// and stops at " kB", giving 12345. Returns -1 when no such line is read, for example after the
// process has gone.
long ResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}

// The command name in /proc/<pid>/stat is in parentheses and may hold spaces, so parsing starts
// two characters after the last ')', at field 3. Fields 14 and 15 are user and system clock ticks;
// for example, 250 ticks at 100 per second gives 2.5 s.
double CpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15) {
            stime = std::stoull(field);
            break;
        }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// For an even count this takes the upper of the two middle values (index 2 of 4). It gives 0 when
// no start succeeded.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A fresh settings folder, program folder and runtime folder per start: a first run each time.
std::vector<std::string> FreshEnvironment(const fs::path& root, const std::string& display,
                                          int run) {
    // The running run number puts every start in its own folder. The runtime folder is made
    // owner-only (0700), as an XDG runtime folder must be. QT_QPA_PLATFORM=xcb makes Qt use the X
    // display.
    const fs::path dir = root / ("run" + std::to_string(run));
    fs::create_directories(dir / "state");
    fs::create_directories(dir / "runtime");
    chmod((dir / "runtime").c_str(), 0700);
    return {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb",
            "ZEPHRIX_STATE_DIR=" + (dir / "state").string(),
            "XDG_RUNTIME_DIR=" + (dir / "runtime").string(), "HOME=" + dir.string()};
}

}  // namespace

int main(int argc, char* argv[]) {
    int startupRuns = 7;
    int idleSeconds = 600;
    // Flags are read in name-value pairs; an unknown name is skipped, and a last flag without a
    // value is ignored. A value atoi cannot read gives 0.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--startup-runs") == 0)
            startupRuns = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--idle-seconds") == 0)
            idleSeconds = std::atoi(argv[i + 1]);
    }
    const Program programs[] = {{"zephrix", ZEPHRIX_PROGRAM}, {"bare Qt", BARE_PROGRAM}};

    const testsupport::TempFolder rootFolder("zephrix-bench");
    const fs::path root = rootFolder.path();
    // The write end is passed to Xvfb as the descriptor that -displayfd names, and Xvfb writes the
    // display number it picked there, followed by a newline.
    int fds[2];
    if (pipe(fds) != 0) {
        return 1;
    }
    Child xvfb = Spawn(
        {"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, {}, fds[1]);
    // Closing the parent's copy of the write end lets the read below see end-of-file if Xvfb exits
    // without writing, instead of blocking.
    close(fds[1]);
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    const std::string display = ":" + number;
    Display* x = XOpenDisplay(display.c_str());
    if (x == nullptr) {
        std::fprintf(stderr, "cannot open display %s\n", display.c_str());
        return 1;
    }
    // trayer gives the display a tray host. The two-second pause lets it come up before any
    // program starts.
    Child trayer = Spawn(
        {"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24"},
        {"DISPLAY=" + display});
    std::this_thread::sleep_for(std::chrono::seconds(2));

    std::printf("Start to window shown, median of %d starts (ms):\n", startupRuns);
    double shown[2] = {0, 0};
    int run = 0;
    for (int p = 0; p < 2; ++p) {
        std::vector<double> times;
        for (int i = 0; i < startupRuns; ++i) {
            // Declaring the child inside the loop ends each started program before the next start.
            // Timed-out starts are left out of the median.
            Child child;
            const auto t = StartAndWaitShown(x, {programs[p].path},
                                             FreshEnvironment(root, display, run++), child);
            if (t) {
                times.push_back(*t);
            }
        }
        shown[p] = Median(times);
        std::printf("  %-8s %8.1f\n", programs[p].name, shown[p]);
    }

    // Both programs idle with their windows shown, and Zephrix once more as it mostly lives:
    // hidden in the tray (settings from its fallback file with "Minimize on startup?" set).
    Child children[3];
    // The result of the wait is not checked here; these are the shown programs measured below.
    for (int p = 0; p < 2; ++p) {
        StartAndWaitShown(x, {programs[p].path}, FreshEnvironment(root, display, run++),
                          children[p]);
    }
    {
        const fs::path folder = root / "hidden";
        fs::create_directories(folder);
        fs::copy_file(programs[0].path, folder / "zephrix");
        std::ofstream(folder / "aprsconfig.txt") << ",0,0,0,0,0,0,0,0,,-1,10,,,Y,Y,N";
        fs::create_directories(folder / "registry.db");  // a store nobody can write
        auto env = FreshEnvironment(root, display, run++);
        for (auto& entry : env) {
            if (entry.rfind("ZEPHRIX_STATE_DIR=", 0) == 0) {
                entry = "ZEPHRIX_STATE_DIR=" + folder.string();
            }
        }
        // This copy shows no window, so no map is awaited for it; the five-second settle below
        // covers its start-up as well.
        children[2] = Spawn({(folder / "zephrix").string()}, env);
    }
    std::this_thread::sleep_for(std::chrono::seconds(5));  // settle after start-up
    long rss[3];
    double cpu0[3];
    // The CPU baselines are taken after the settle, so start-up work is not counted in the idle
    // figure.
    for (int p = 0; p < 3; ++p) {
        rss[p] = ResidentKb(children[p]->pid());
        cpu0[p] = CpuSeconds(children[p]->pid());
    }
    std::printf("Idle for %d s...\n", idleSeconds);
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    double cpu[3];
    long rssEnd[3];
    for (int p = 0; p < 3; ++p) {
        cpu[p] = CpuSeconds(children[p]->pid()) - cpu0[p];
        rssEnd[p] = ResidentKb(children[p]->pid());
        // Resetting the handle ends the program once its end-of-idle figures are read.
        children[p].reset();
    }

    std::printf("\n%-34s %12s %12s %8s\n", "", programs[0].name, programs[1].name, "ratio");
    std::printf("%-34s %12.1f %12.1f %8.2f\n", "start to window shown (ms)", shown[0], shown[1],
                shown[0] / shown[1]);
    std::printf("%-34s %12ld %12ld %8.2f\n", "resident when idle, shown (KiB)", rss[0], rss[1],
                static_cast<double>(rss[0]) / static_cast<double>(rss[1]));
    std::printf("%-34s %12ld %12ld %8.2f\n", "resident after the idle period (KiB)", rssEnd[0],
                rssEnd[1], static_cast<double>(rssEnd[0]) / static_cast<double>(rssEnd[1]));
    // The CPU ratio prints 0.00 when the bare program used no measurable CPU.
    std::printf("%-34s %12.3f %12.3f %8.2f\n", "CPU over the idle period (s)", cpu[0], cpu[1],
                cpu[1] > 0 ? cpu[0] / cpu[1] : 0.0);
    std::printf("\nZephrix hidden in the tray: resident %ld KiB (%ld after), CPU %.3f s.\n", rss[2],
                rssEnd[2], cpu[2]);

    // The display connection is closed before trayer and the Xvfb server are ended.
    XCloseDisplay(x);
    trayer.reset();
    xvfb.reset();
    return 0;
}

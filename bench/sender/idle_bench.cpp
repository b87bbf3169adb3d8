// CPU time and wake-ups of an idle Tolvane: the built program, started as a user would (offscreen
// here) with a settings file and an unchanging report, measured from /proc over a period. The
// one-second report watch is the only work expected.
//
//   tolvane_idle_bench [seconds]     (default 60; the figures are also scaled to ten minutes)
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace {

struct Switches {
    long voluntary = 0;
    long involuntary = 0;
};

struct Sample {
    double cpuSeconds = 0;
    std::map<std::string, Switches> threads;  // by thread id
    long rssKb = 0;
};

long Field(const std::string& status, const std::string& key) {
    const auto at = status.find(key + ":");
    if (at == std::string::npos) {
        return 0;
    }
    return std::atol(status.c_str() + at + key.size() + 1);
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

Sample Take(pid_t pid) {
    Sample s;
    const std::string base = "/proc/" + std::to_string(pid);
    // utime and stime are fields 14 and 15 of stat, after the parenthesised name.
    const std::string stat = ReadAll(base + "/stat");
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string skip;
    for (int i = 3; i < 14; ++i) {
        rest >> skip;
    }
    long utime = 0;
    long stime = 0;
    rest >> utime >> stime;
    s.cpuSeconds = static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    s.rssKb = Field(ReadAll(base + "/status"), "VmRSS");
    // Every thread's switches: a wake-up of any of them counts.
    if (DIR* tasks = ::opendir((base + "/task").c_str())) {
        while (dirent* e = ::readdir(tasks)) {
            if (e->d_name[0] == '.') {
                continue;
            }
            const std::string status = ReadAll(base + "/task/" + e->d_name + "/status");
            s.threads[e->d_name] = {Field(status, "\nvoluntary_ctxt_switches"),
                                    Field(status, "nonvoluntary_ctxt_switches")};
        }
        ::closedir(tasks);
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const testsupport::TempFolder folder("tolvane-idle");
    const std::string& dir = folder.path();
    std::ofstream(dir + "/wxdata.txt") << "Mar 05 2026 07:09\r\n000/000g000t046\r\n";
    std::ofstream(dir + "/config.txt")
        << "wxdata.txt\r\nfalse\r\n10\r\ntrue\r\n5524.00N\r\n03755.00E\r\nWX Test\r\n"
           "127.0.0.1\r\n9\r\nCALL\r\n-1\r\nUUDD\r\nfalse\r\n192.168.1.1\r\n3128\r\nfalse\r\n"
           "user\r\npassword\r\n";

    testsupport::Environment env = testsupport::CurrentEnvironment();
    env.emplace("QT_QPA_PLATFORM", "offscreen");  // unless another is named
    env["XDG_CONFIG_HOME"] = dir + "/config-home";
    testsupport::ChildProcess tolvane({TOLVANE_PROGRAM}, env, -1, "/dev/null", dir);
    const pid_t pid = tolvane.pid();
    // Start-up is not idle time.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const Sample before = Take(pid);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const Sample after = Take(pid);
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    tolvane.stop();

    const double cpuMs = (after.cpuSeconds - before.cpuSeconds) * 1000.0;
    // Per thread, so that a start-up thread that ends meanwhile does not count against the others.
    long wakeups = 0;
    long preempted = 0;
    for (const auto& [tid, now] : after.threads) {
        const auto then = before.threads.find(tid);
        const Switches start = then == before.threads.end() ? Switches{} : then->second;
        wakeups += now.voluntary - start.voluntary;
        preempted += now.involuntary - start.involuntary;
    }
    const double toTenMinutes = 600.0 / elapsed;
    std::printf("idle Tolvane over %.1f s (%zu threads, %ld kB resident)\n", elapsed,
                after.threads.size(), after.rssKb);
    std::printf("  CPU time:  %.0f ms   (%.3f %% of one core)\n", cpuMs, cpuMs / 10.0 / elapsed);
    std::printf("  wake-ups:  %ld voluntary switches (%.2f per second), %ld preemptions\n", wakeups,
                static_cast<double>(wakeups) / elapsed, preempted);
    std::printf("  scaled to ten minutes: %.0f ms CPU, %.0f wake-ups%s\n", cpuMs * toTenMinutes,
                static_cast<double>(wakeups) * toTenMinutes,
                elapsed < 599.0 ? " (extrapolated)" : "");
    return 0;
}

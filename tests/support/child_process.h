// Child processes of tests and benchmarks. Programs they start (a display, a proxy, the program
// under test), each in its own process group with its own environment, ended and reaped by the
// test. And part of a test run in a forked child: as an unprivileged user (tests run as root in
// CI, and root ignores file permissions), in a private mount namespace with a small file system,
// or beside the test, holding something until the test lets it go.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/patience.h"

namespace testsupport {

using Environment = std::map<std::string, std::string>;

/// This process's environment, as a map to change before starting a child.
Environment CurrentEnvironment();

/// True when `program` is found on PATH.
bool OnPath(const std::string& program);

/// A program started by the test, ended (SIGTERM to its process group, then SIGKILL) and reaped
/// when the object ends.
class ChildProcess {
public:
    /// Starts `argv` with `env`, its output appended to `logFile`, in `folder` (empty: this
    /// process's); `passFd`, when not -1, is handed to the child as fd 3.
    ChildProcess(const std::vector<std::string>& argv, const Environment& env, int passFd = -1,
                 const std::string& logFile = "/dev/null", const std::string& folder = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    /// The exit code once the child has ended within `timeout`; -1 for a signal.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);
    bool running();
    /// SIGTERM, then SIGKILL after a grace period; reaps the child.
    void stop();

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

struct ProgramResult {
    int exitCode = -1;
    std::string output;  // standard output
};

/// Runs `argv` to its end (at most `timeout`) and gives its exit code and output.
ProgramResult RunProgram(const std::vector<std::string>& argv, const Environment& env,
                         std::chrono::milliseconds timeout = kPatience);

/// How a child ended and the text it handed back.
struct ChildResult {
    /// The child's exit code: 0 when the body returned, kThrew when it threw, kSetupFailed when
    /// it could not prepare itself (the output says why), -1 when it was killed.
    int code = -1;
    std::string output;

    static constexpr int kThrew = 3;
    static constexpr int kSetupFailed = 4;
};

/// Runs `body` in a forked child after `setup` (which returns an empty text or why it failed).
/// The body's result, or the message of what it threw, comes back as the output. Nothing the
/// child does to the test's objects reaches the parent.
inline ChildResult RunInChild(const std::function<std::string()>& setup,
                              const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) {
        return {ChildResult::kSetupFailed, std::string("pipe: ") + std::strerror(errno)};
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return {ChildResult::kSetupFailed, std::string("fork: ") + std::strerror(errno)};
    }
    if (pid == 0) {
        ::close(fds[0]);
        int code = 0;
        std::string out;
        try {
            out = setup ? setup() : std::string();
            if (!out.empty()) {
                code = ChildResult::kSetupFailed;
            } else {
                out = body();
            }
        } catch (const std::exception& e) {
            code = ChildResult::kThrew;
            out = e.what();
        }
        const char* p = out.data();
        std::size_t left = out.size();
        while (left > 0) {
            const ssize_t n = ::write(fds[1], p, left);
            if (n <= 0) {
                break;
            }
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        ::_exit(code);
    }
    ::close(fds[1]);
    ChildResult result;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

/// Part of a test run in a forked child beside the test: `body` runs in the child and gets a
/// function that hands a text to the test once and then holds the child, with all that `body`
/// has made, until the test releases or kills it. The child never outlives `watchdogSeconds`.
class ChildAlongside {
public:
    using Report = std::function<void(const std::string&)>;

    /// Starts the child and returns once `body` has reported (or the child has ended).
    explicit ChildAlongside(const std::function<void(const Report&)>& body,
                            unsigned watchdogSeconds = 120);
    /// Releases the child.
    ~ChildAlongside();
    ChildAlongside(const ChildAlongside&) = delete;
    ChildAlongside& operator=(const ChildAlongside&) = delete;

    /// What the child reported; empty when it ended without a report.
    const std::string& report() const { return report_; }
    /// Lets `body` go on from its report and return, and reaps the child.
    void release();
    /// Ends the child at once (SIGKILL), as a crash would, and reaps it.
    void kill();

private:
    pid_t pid_ = -1;
    int release_ = -1;
    std::string report_;
};

/// In a child: become the user "nobody" (group "nogroup") when running as root; an unprivileged
/// user stays who it is. Returns an empty text or why it failed.
inline std::string DropPrivileges() {
    if (::geteuid() != 0) {
        return {};
    }
    const passwd* user = ::getpwnam("nobody");
    const uid_t uid = user != nullptr ? user->pw_uid : 65534;
    const gid_t gid = user != nullptr ? user->pw_gid : 65534;
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
        return std::string("cannot become nobody: ") + std::strerror(errno);
    }
    return {};
}

/// Runs `body` in a child as an unprivileged user.
inline ChildResult RunUnprivileged(const std::function<std::string()>& body) {
    return RunInChild(DropPrivileges, body);
}

/// Runs `body` in a child that the system ends after `seconds` (SIGALRM): a body that hangs shows
/// as a killed child (code -1) instead of hanging the test program. `setup` as for RunInChild.
inline ChildResult RunWithWatchdog(const std::function<std::string()>& body, unsigned seconds = 60,
                                   const std::function<std::string()>& setup = {}) {
    return RunInChild(
        [seconds, &setup] {
            ::alarm(seconds);
            return setup ? setup() : std::string();
        },
        body);
}

/// In a child: mounts a tmpfs of `bytes` over `folder`, in a mount namespace of its own so that
/// nobody else sees it. Uses a user namespace when plain mounting is not allowed. Returns an empty
/// text or why it failed.
inline std::string MountSmallTmpfs(const std::string& folder, std::size_t bytes) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWNS) != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            return std::string("no mount namespace: ") + std::strerror(errno);
        }
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << uid << ' ' << uid << " 1";
        std::ofstream("/proc/self/gid_map") << gid << ' ' << gid << " 1";
    }
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return std::string("cannot make mounts private: ") + std::strerror(errno);
    }
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        return std::string("cannot mount tmpfs: ") + std::strerror(errno);
    }
    return {};
}

}  // namespace testsupport

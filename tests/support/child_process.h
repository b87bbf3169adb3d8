// Running part of a test in a child process: as an unprivileged user (tests run as root in CI,
// and root ignores file permissions), or in a private mount namespace with a small file system.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <string>

namespace testsupport {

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

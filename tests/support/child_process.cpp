/*
 * Starts programs for tests and runs parts of a test in forked children. Every forked child that
 * runs a program goes through Exec. Exec puts the child in its own process group, so stop and
 * RunProgram can signal the program and all it started by negating the pid. ChildProcess keeps the
 * reaped exit code in status_, so waitForExit, running and stop stay consistent once the pid is
 * gone. ChildAlongside passes one report over one pipe, then holds the child on a second pipe
 * until the test closes its end.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

extern char** environ;

namespace testsupport {

namespace {

// The pointers point into `texts`, so `texts` must stay alive and unchanged until exec has used
// the array; the trailing nullptr ends it as exec requires.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& t : texts) {
        out.push_back(t.data());
    }
    out.push_back(nullptr);
    return out;
}

std::vector<std::string> EnvTexts(const Environment& env) {
    std::vector<std::string> out;
    for (const auto& [name, value] : env) {
        out.push_back(name + "=" + value);
    }
    return out;
}

// In the child: sets up fds, its own process group and folder, and execs; never returns.
[[noreturn]] void Exec(std::vector<std::string> argv, const Environment& env, int passFd,
                       int stdoutFd, int stderrFd, const std::string& folder = {}) {
    // The new group's id is the child's own pid, which is what kill(-pid_) in stop and kill(-pid)
    // in RunProgram address.
    setpgid(0, 0);
    if (!folder.empty() && chdir(folder.c_str()) != 0) {
        // Exit code 126 marks a folder that could not be entered, apart from 127 for a failed
        // exec.
        _exit(126);
    }
    const int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    dup2(stdoutFd, 1);
    dup2(stderrFd, 2);
    if (passFd != -1) {
        dup2(passFd, 3);
    }
    // Only fds 0 to 2, plus 3 when passFd is given, survive into the program; with passFd the loop
    // starts at 4.
    for (int fd = passFd != -1 ? 4 : 3; fd < 1024; ++fd) {
        close(fd);
    }
    std::vector<std::string> envTexts = EnvTexts(env);
    auto args = Pointers(argv);
    auto envp = Pointers(envTexts);
    execvpe(args[0], args.data(), envp.data());
    // Reached only when execvpe failed.
    _exit(127);
}

}  // namespace

Environment CurrentEnvironment() {
    Environment env;
    // Entries without '=' are skipped.
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        const auto eq = entry.find('=');
        if (eq != std::string::npos) {
            env[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
    }
    return env;
}

bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    // An unset PATH gives an empty stream, so the result is false; empty PATH entries are skipped
    // and do not stand for the current folder.
    std::stringstream dirs(path != nullptr ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const Environment& env, int passFd,
                           const std::string& logFile, const std::string& folder) {
    // The child's dup2 copies on 1 and 2 drop O_CLOEXEC, so only they reach the program; the
    // parent closes its own copy below.
    const int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    pid_ = fork();
    if (pid_ == 0) {
        Exec(argv, env, passFd, log, log, folder);
    }
    close(log);
}

ChildProcess::~ChildProcess() {
    stop();
}

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Once status_ is set, no further waitpid is made, because the pid has already been reaped; a
    // timeout of 0 makes exactly one check.
    while (!status_) {
        int status = 0;
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        // A waitpid error ends the wait with status_ still empty.
        if (r < 0 || std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status_;
}

bool ChildProcess::running() {
    return pid_ > 0 && !waitForExit(std::chrono::milliseconds(0));
}

void ChildProcess::stop() {
    // Nothing to signal when no child was forked or it is already reaped.
    if (pid_ <= 0 || status_) {
        return;
    }
    kill(-pid_, SIGTERM);
    if (!waitForExit(std::chrono::seconds(10))) {
        kill(-pid_, SIGKILL);
        waitForExit(std::chrono::seconds(10));
    }
}

ProgramResult RunProgram(const std::vector<std::string>& argv, const Environment& env,
                         std::chrono::milliseconds timeout) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        return {};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        Exec(argv, env, -1, out[1], open("/dev/null", O_WRONLY));
    }
    // The parent must close the write end, or read would never see end of file.
    close(out[1]);
    ProgramResult result;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[4096];
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            // The blocking waitpid below then reaps the killed group leader.
            kill(-pid, SIGKILL);
            break;
        }
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            // A poll timeout or interruption loops back to the deadline check.
            continue;
        }
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        // 0 means every holder of the write end has closed it.
        if (n <= 0) {
            break;
        }
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

ChildAlongside::ChildAlongside(const std::function<void(const Report&)>& body,
                               unsigned watchdogSeconds) {
    int report[2];
    int release[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        return;
    }
    if (pipe2(release, O_CLOEXEC) != 0) {
        close(report[0]);
        close(report[1]);
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        close(report[0]);
        close(release[1]);
        alarm(watchdogSeconds);  // never outlives a test that forgot it
        try {
            // The report closes the write end so the parent's read loop ends and the constructor
            // returns, then blocks until the release pipe reaches end of file; the write end is
            // closed after the first report, so only that report reaches the test.
            body([&](const std::string& text) {
                (void)!write(report[1], text.data(), text.size());
                close(report[1]);
                char byte = 0;
                (void)!read(release[0], &byte, 1);  // returns when the test closes its end
            });
        } catch (...) {
            // A body that returns without reporting exits 0, which also closes the pipe, and
            // report() stays empty.
            _exit(ChildResult::kThrew);
        }
        _exit(0);
    }
    close(report[1]);
    close(release[0]);
    release_ = release[1];
    char buffer[256];
    // Reads until the report end closes, by a report or by the child ending.
    for (;;) {
        const ssize_t n = read(report[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        report_.append(buffer, static_cast<std::size_t>(n));
    }
    close(report[0]);
}

ChildAlongside::~ChildAlongside() {
    release();
}

void ChildAlongside::release() {
    // Closing must come before waitpid: the child sits in read on the release pipe until it sees
    // end of file, so waiting first would never return.
    if (release_ >= 0) {
        close(release_);
        release_ = -1;
    }
    if (pid_ > 0) {
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

void ChildAlongside::kill() {
    // Only the child's pid is signalled; no separate process group is set up for it.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
    }
    release();
}

}  // namespace testsupport

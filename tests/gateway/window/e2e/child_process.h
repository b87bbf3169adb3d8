// Programs the end-to-end test starts: each in its own process group with its own environment,
// ended and reaped by the test.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

using Environment = std::map<std::string, std::string>;

/// This process's environment, as a map to change before starting a child.
Environment CurrentEnvironment();

/// True when `program` is found on PATH.
bool OnPath(const std::string& program);

class ChildProcess {
public:
    /// Starts `argv` with `env`; `passFd`, when not -1, is handed to the child as fd 3.
    ChildProcess(const std::vector<std::string>& argv, const Environment& env, int passFd = -1,
                 const std::string& logFile = "/dev/null");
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

struct Result {
    int exitCode = -1;
    std::string output;  // standard output
};

/// Runs `argv` to its end (at most `timeout`) and gives its exit code and output.
Result Run(const std::vector<std::string>& argv, const Environment& env,
           std::chrono::milliseconds timeout = std::chrono::seconds(60));

}  // namespace e2e

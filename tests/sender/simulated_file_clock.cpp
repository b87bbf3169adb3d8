/*
 * Keeps write times the test sets, in nanoseconds and keyed by normalized absolute path, and
 * answers each look with that time plus the file's real size on disk. The test must call
 * setWriteTime for a path before the watch looks at an existing file there, or the look records a
 * failure.
 */
#include "tests/sender/simulated_file_clock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

namespace sendertest {

void SimulatedFileClock::setWriteTime(const std::string& path, std::int64_t seconds, int nanos) {
    // Nanoseconds since the epoch: 1700000000 seconds with nanos 7 is stored as
    // 1700000000000000007, the value the watch compares.
    writeTimes_[key(path)] = seconds * 1000000000LL + nanos;
}

std::optional<platform::FileStamp> SimulatedFileClock::look(const std::string& path) const {
    std::error_code error;
    if (path.empty() || !std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    const auto size = std::filesystem::file_size(path, error);
    if (error) {
        return std::nullopt;
    }
    const auto time = writeTimes_.find(key(path));
    if (time == writeTimes_.end()) {
        ADD_FAILURE() << "the test gave " << path << " no write time";
        return std::nullopt;
    }
    return platform::FileStamp{time->second, static_cast<std::int64_t>(size)};
}

std::string SimulatedFileClock::key(const std::string& path) {
    return std::filesystem::absolute(path).lexically_normal().string();
}

}  // namespace sendertest

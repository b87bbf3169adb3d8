// The report watch's look at a file, with write times the test sets in virtual time: a file's
// size is what was last written to it, its write time the one the test gave it last. The file
// must exist as on disk (the report is read from it when a send goes out).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/files.h"
#include "sender/app/tolvane_app.h"

namespace sendertest {

class SimulatedFileClock {
public:
    /// From now on `path` looks last written at `seconds` after the epoch plus `nanos`.
    void setWriteTime(const std::string& path, std::int64_t seconds, int nanos = 0);

    /// What one look at `path` shows: nullopt when there is no regular file there. A file the
    /// test gave no write time is a fault of the test.
    std::optional<platform::FileStamp> look(const std::string& path) const;

    /// The look as the window takes it; the clock must outlive the window.
    tolvane::FileLook fileLook() const {
        return [this](const std::string& path) { return look(path); };
    }

private:
    // The same file by any name: absolute and without "." or "..".
    static std::string key(const std::string& path);

    std::map<std::string, std::int64_t> writeTimes_;
};

}  // namespace sendertest

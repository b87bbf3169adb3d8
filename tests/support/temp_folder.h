// A temporary folder for tests that work on real files, removed with everything in it.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace testsupport {

class TempFolder {
public:
    /// A new folder in `parent`, or else under $TMPDIR (or /tmp), open to every user so that a
    /// test can run parts of itself as an unprivileged user.
    explicit TempFolder(const std::string& prefix = "gateway-test", std::string parent = {}) {
        if (parent.empty()) {
            const char* base = std::getenv("TMPDIR");
            parent = base != nullptr && *base != '\0' ? base : "/tmp";
        }
        std::string pattern = parent + "/" + prefix + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed for " + pattern);
        }
        path_ = pattern;
        ::chmod(path_.c_str(), 0755);
    }
    ~TempFolder() {
        if (kept_) {
            return;
        }
        std::error_code ignored;
        // Folders a test made read-only must be opened again before they can be emptied.
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
            if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
                ::chmod(it->path().c_str(), 0755);
            }
        }
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    /// The path of `name` inside the folder.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    /// Leaves the folder and all in it in place, for a failed run to be looked into.
    void keep() { kept_ = true; }

private:
    std::string path_;
    bool kept_ = false;
};

/// The whole content of a file; empty when it cannot be read.
inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Creates or replaces a file with exactly `bytes`.
inline void WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace testsupport

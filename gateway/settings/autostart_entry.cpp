#include "gateway/settings/autostart_entry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/errors.h"
#include "platform/files.h"

namespace zephrix {

AutostartEntry::AutostartEntry(std::string entryPath, std::string programPath)
    : entryPath_(std::move(entryPath)), programPath_(std::move(programPath)) {}

bool AutostartEntry::exists() const {
    return platform::FileExists(entryPath_);
}

std::string AutostartEntry::ExecValue(const std::string& programPath) {
    // The path is always one quoted argument: inside the quotes the characters ", `, $ and \ are
    // escaped with a backslash. A "%" would start a field code, so it is doubled.
    std::string quoted = "\"";
    for (const char c : programPath) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        if (c == '%') {
            quoted += '%';
        }
        quoted += c;
    }
    quoted += '"';
    // Then the escapes of every string value of a desktop file, undone first by a reader.
    std::string value;
    for (const char c : quoted) {
        switch (c) {
            case '\\':
                value += "\\\\";
                break;
            case '\n':
                value += "\\n";
                break;
            case '\r':
                value += "\\r";
                break;
            case '\t':
                value += "\\t";
                break;
            default:
                value += c;
        }
    }
    return value;
}

void AutostartEntry::create() const {
    const auto folder = std::filesystem::path(entryPath_).parent_path();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        throw platform::FileErrorFromErrno(error.value());
    }
    const std::string text =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Zephrix\n"
        "Comment=Uploads the weather station's reports to APRS-IS\n"
        "Exec=" +
        ExecValue(programPath_) +
        "\n"
        "Terminal=false\n";
    // Written beside the entry and renamed into place, so that a session starting meanwhile never
    // reads half an entry.
    const std::string temp = entryPath_ + ".new";
    try {
        platform::TextWriter writer(temp);
        writer.write(text);
        writer.close();
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    ::chmod(temp.c_str(), 0644);
    if (::rename(temp.c_str(), entryPath_.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        throw platform::FileErrorFromErrno(err);
    }
}

void AutostartEntry::remove() const {
    if (::unlink(entryPath_.c_str()) != 0 && errno != ENOENT) {
        throw platform::FileErrorFromErrno(errno);
    }
}

}  // namespace zephrix

#include "gateway/settings/autostart_entry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text.h"

namespace zephrix {
namespace {

/// The escapes every string value of a desktop file takes, undone first by a reader.
std::string EscapeValue(const std::string& text) {
    std::string value;
    for (const char c : text) {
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

/// Writes `text` into the file at `path`, in place. The system's autostart folder belongs to
/// root: a member of the group may rewrite the group's entry there, but not create a file beside
/// it to rename into place (and a file renamed into place by root would lose the group). A new
/// file is readable by every user's session. The open never waits (a FIFO is refused, not written
/// to), and the new text is written over the old before the file is cut to its length, so a full
/// disk finds the blocks the old entry had and the entry is never left empty.
void WriteInPlace(const std::string& path, const std::string& text) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ::fchmod(fd, 0644);  // whatever the umask
    } else if (errno == EEXIST) {
        fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }
    if (fd < 0) {
        // ENXIO: a FIFO nobody reads, which is no entry either.
        throw platform::FileErrorFromErrno(errno == ENXIO ? EACCES : errno);
    }
    auto fail = [fd](int err) {
        ::close(fd);
        throw platform::FileErrorFromErrno(err);
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        fail(errno);
    }
    if (!S_ISREG(st.st_mode)) {
        fail(S_ISDIR(st.st_mode) ? EISDIR : EACCES);
    }
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n =
            ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            fail(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::ftruncate(fd, static_cast<off_t>(text.size())) != 0) {
        fail(errno);
    }
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        fail(errno);
    }
    if (::close(fd) != 0) {
        throw platform::FileErrorFromErrno(errno);
    }
}

}  // namespace

AutostartEntry::AutostartEntry(std::string entryPath, std::string programPath)
    : entryPath_(std::move(entryPath)), programPath_(std::move(programPath)) {}

bool AutostartEntry::exists() const {
    // Read through the reader whose open never waits: a FIFO here is no entry. Both switches of
    // the autostart rules count: Hidden, and the one GNOME sessions add.
    try {
        platform::TextReader in(entryPath_, platform::LineEnds::LineFeed);
        bool inEntryGroup = false;
        bool sawEntryGroup = false;
        while (!in.atEnd()) {
            const std::string line = platform::Trim(in.readLine());
            if (!line.empty() && line.front() == '[') {
                inEntryGroup = line == "[Desktop Entry]";
                sawEntryGroup = sawEntryGroup || inEntryGroup;
            } else if (inEntryGroup &&
                       (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false")) {
                return false;
            }
        }
        return sawEntryGroup;
    } catch (const platform::FileError&) {
        return false;
    }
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
    return EscapeValue(quoted);
}

std::string AutostartEntry::Text(const std::string& programPath, bool enabled) {
    return std::string(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Zephrix\n"
               "Comment=Uploads the weather station's reports to APRS-IS\n"
               "TryExec=") +
           EscapeValue(programPath) + "\nExec=" + ExecValue(programPath) +
           "\n"
           "Terminal=false\n"
           "Hidden=" +
           (enabled ? "false" : "true") +
           "\nX-GNOME-Autostart-enabled=" + (enabled ? "true" : "false") + "\n";
}

void AutostartEntry::create() const {
    const auto folder = std::filesystem::path(entryPath_).parent_path();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        throw platform::FileErrorFromErrno(error.value());
    }
    write(true);
}

void AutostartEntry::remove() const {
    if (::access(entryPath_.c_str(), F_OK) != 0) {
        return;
    }
    write(false);
}

void AutostartEntry::write(bool enabled) const {
    WriteInPlace(entryPath_, Text(programPath_, enabled));
}

}  // namespace zephrix

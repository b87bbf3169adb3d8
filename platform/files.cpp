#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/errors.h"

static_assert(sizeof(off_t) == 8 && sizeof(time_t) == 8,
              "file sizes and times need 64 bits: build with _FILE_OFFSET_BITS=64 _TIME_BITS=64");

namespace platform {

// A file being written anew beside the one it replaces (see CreateReplacement).
struct ReplacementFile {
    std::string target;
    std::string temp;
    int fd = -1;
};

namespace {

constexpr int kEndOfFileMark = 0x1A;

int OpenOrThrow(const std::string& path, int flags, mode_t mode = 0) {
    if (path.empty()) {
        throw FileError(kFileNotFound);
    }
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    if (fd < 0) {
        throw FileErrorFromErrno(errno);
    }
    return fd;
}

// Opens a regular file for reading. The open itself cannot block: a FIFO, socket or device under
// the name is refused as a file that cannot be opened, instead of waiting for a writer for ever.
int OpenRegularForReading(const std::string& path, struct stat* st) {
    const int fd = OpenOrThrow(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    int err = 0;
    if (::fstat(fd, st) != 0) {
        err = errno;
    } else if (!S_ISREG(st->st_mode)) {
        err = S_ISDIR(st->st_mode) ? EISDIR : EACCES;
    } else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        err = errno;
    }
    if (err != 0) {
        ::close(fd);
        throw FileErrorFromErrno(err);
    }
    return fd;
}

// A new file in the folder of `target`, to be renamed over it once complete, so that the old
// file stays whole until the new one is. `target` itself must be a regular file or absent; a
// link is followed so the file it names is the one replaced, and a link that names nothing is
// itself replaced by the new file. The new file takes the old one's
// permissions, or the usual ones (0644 less the umask) when there is none.
ReplacementFile CreateReplacement(const std::string& path) {
    if (path.empty()) {
        throw FileError(kFileNotFound);
    }
    ReplacementFile file;
    file.target = path;
    char resolved[PATH_MAX];
    struct stat st {};
    bool exists = false;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (::realpath(path.c_str(), resolved) != nullptr) {
            file.target = resolved;
        } else if (errno != ENOENT) {
            throw FileErrorFromErrno(errno);
        }
    }
    if (::stat(file.target.c_str(), &st) == 0) {
        exists = true;
        if (!S_ISREG(st.st_mode)) {
            throw FileErrorFromErrno(S_ISDIR(st.st_mode) ? EISDIR : EACCES);
        }
        // A file the user may not write is not replaced behind its back.
        if (::faccessat(AT_FDCWD, file.target.c_str(), W_OK, AT_EACCESS) != 0) {
            throw FileErrorFromErrno(errno);
        }
    } else if (errno != ENOENT) {
        throw FileErrorFromErrno(errno);
    }
    const auto slash = file.target.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : file.target.substr(0, slash + 1);
    const std::string name =
        slash == std::string::npos ? file.target : file.target.substr(slash + 1);
    static unsigned counter = 0;
    for (int attempt = 0;; ++attempt) {
        file.temp = folder + "." + name + "." + std::to_string(::getpid()) + "." +
                    std::to_string(++counter) + ".tmp";
        file.fd = ::open(file.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (file.fd >= 0) {
            break;
        }
        if (errno != EEXIST || attempt > 100) {
            throw FileErrorFromErrno(errno);
        }
    }
    if (exists && ::fchmod(file.fd, st.st_mode & 07777) != 0) {
        const int err = errno;
        ::close(file.fd);
        ::unlink(file.temp.c_str());
        throw FileErrorFromErrno(err);
    }
    return file;
}

// Makes the replacement's content durable, closes it and renames it over its target. On any
// failure the replacement is removed and the target left as it was.
void CommitReplacement(ReplacementFile& file) {
    const int fd = file.fd;
    file.fd = -1;
    // fsync makes a full disk or a failing device show up here rather than be lost silently.
    int err = ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS ? errno : 0;
    if (::close(fd) != 0 && err == 0) {
        err = errno;
    }
    if (err == 0 && ::rename(file.temp.c_str(), file.target.c_str()) != 0) {
        err = errno;
    }
    if (err != 0) {
        ::unlink(file.temp.c_str());
        file.temp.clear();
        throw FileErrorFromErrno(err);
    }
    file.temp.clear();
}

void DiscardReplacement(ReplacementFile& file) {
    if (file.fd >= 0) {
        ::close(file.fd);
        file.fd = -1;
    }
    if (!file.temp.empty()) {
        ::unlink(file.temp.c_str());
        file.temp.clear();
    }
}

void WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileErrorFromErrno(errno);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

}  // namespace

bool FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void CopyFileReplacing(const std::string& from, const std::string& to) {
    struct stat st {};
    const int in = OpenRegularForReading(from, &st);
    int out = -1;
    try {
        // The copy is written in place (its folder need not be writable, only the file), but never
        // into a FIFO or device, and the open cannot wait for a reader.
        out = OpenOrThrow(to, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY, 0644);
        struct stat target {};
        if (::fstat(out, &target) != 0) {
            throw FileErrorFromErrno(errno);
        }
        if (!S_ISREG(target.st_mode)) {
            throw FileErrorFromErrno(EACCES);
        }
        // Truncate only once we know `to` is not `from` under another name (the same path, a
        // link): emptying it first would destroy the very file being copied.
        if (target.st_dev == st.st_dev && target.st_ino == st.st_ino) {
            throw FileErrorFromErrno(EBUSY);
        }
        if (::ftruncate(out, 0) != 0 ||
            ::fcntl(out, F_SETFL, ::fcntl(out, F_GETFL) & ~O_NONBLOCK) != 0) {
            throw FileErrorFromErrno(errno);
        }
        std::vector<char> buffer(1 << 16);
        for (;;) {
            const ssize_t n = ::read(in, buffer.data(), buffer.size());
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throw FileErrorFromErrno(errno);
            }
            if (n == 0) {
                break;
            }
            WriteAll(out, buffer.data(), static_cast<std::size_t>(n));
        }
        const int fd = out;
        out = -1;
        if (::close(fd) != 0) {
            throw FileErrorFromErrno(errno);
        }
    } catch (...) {
        if (out >= 0) {
            ::close(out);
        }
        ::close(in);
        throw;
    }
    ::close(in);
}

std::optional<FileStamp> LookAtFile(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return FileStamp{
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec,
        static_cast<std::int64_t>(st.st_size)};
}

TextReader::TextReader(const std::string& path, LineEnds ends) : ends_(ends) {
    struct stat st {};
    fd_ = OpenRegularForReading(path, &st);
}

TextReader::~TextReader() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool TextReader::fill() {
    if (ended_ || fd_ < 0) {
        return false;
    }
    for (;;) {
        const ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileErrorFromErrno(errno);
        }
        if (n == 0) {
            ended_ = true;
            return false;
        }
        pos_ = 0;
        size_ = static_cast<std::size_t>(n);
        return true;
    }
}

int TextReader::peek() {
    if (pos_ == size_ && !fill()) {
        return -1;
    }
    const int c = static_cast<unsigned char>(buffer_[pos_]);
    if (c == kEndOfFileMark) {
        ended_ = true;
        pos_ = size_ = 0;
        return -1;
    }
    return c;
}

int TextReader::next() {
    const int c = peek();
    if (c >= 0) {
        ++pos_;
    }
    return c;
}

bool TextReader::atEnd() {
    return peek() < 0;
}

std::string TextReader::readLine() {
    std::string line;
    for (;;) {
        // Copy plain runs in one go: a report may be a single line of many megabytes.
        if (pos_ < size_) {
            std::size_t end = pos_;
            while (end < size_) {
                const char c = buffer_[end];
                if (c == '\r' || c == static_cast<char>(kEndOfFileMark) ||
                    (ends_ == LineEnds::LineFeed && c == '\n')) {
                    break;
                }
                ++end;
            }
            line.append(buffer_ + pos_, end - pos_);
            pos_ = end;
        }
        const int c = next();
        if (c < 0) {
            return line;
        }
        if (c == '\r') {
            if (peek() == '\n') {
                next();
                return line;
            }
            if (ends_ == LineEnds::CarriageReturn) {
                return line;
            }
            continue;  // a lone CR is dropped
        }
        // A LF reaches here outside the run above when it is the first byte of a fill; the
        // CR-ending reader keeps it as text wherever it stands.
        if (c == '\n' && ends_ == LineEnds::LineFeed) {
            return line;
        }
        line.push_back(static_cast<char>(c));
    }
}

void TextReader::close() {
    if (fd_ < 0) {
        return;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        throw FileErrorFromErrno(errno);
    }
}

TextWriter::TextWriter(const std::string& path) : file_(std::make_unique<ReplacementFile>()) {
    *file_ = CreateReplacement(path);
}

TextWriter::~TextWriter() {
    DiscardReplacement(*file_);
}

void TextWriter::write(const std::string& text) {
    pending_ += text;
}

void TextWriter::flush() {
    if (file_->fd < 0) {
        throw FileError(kFileAccessDenied);
    }
    const std::string data = std::move(pending_);
    pending_.clear();
    try {
        WriteAll(file_->fd, data.data(), data.size());
    } catch (...) {
        DiscardReplacement(*file_);
        throw;
    }
}

void TextWriter::close() {
    if (file_->fd < 0) {
        return;
    }
    flush();
    CommitReplacement(*file_);
}

std::string ProgramPath() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) {
        return {};
    }
    return std::string(buffer, static_cast<std::size_t>(n));
}

std::string ProgramFolder() {
    std::string path = ProgramPath();
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

}  // namespace platform

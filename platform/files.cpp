#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "platform/errors.h"

static_assert(sizeof(off_t) == 8 && sizeof(time_t) == 8,
              "file sizes and times need 64 bits: build with _FILE_OFFSET_BITS=64 _TIME_BITS=64");

namespace platform {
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
    const int in = OpenOrThrow(from, O_RDONLY);
    struct stat st {};
    if (::fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(in);
        throw FileErrorFromErrno(err);
    }
    int out = -1;
    try {
        // Truncate only once we know `to` is not `from` under another name (the same path, a
        // link): emptying it first would destroy the very file being copied.
        out = OpenOrThrow(to, O_WRONLY | O_CREAT, 0644);
        struct stat target {};
        if (::fstat(out, &target) != 0) {
            throw FileErrorFromErrno(errno);
        }
        if (target.st_dev == st.st_dev && target.st_ino == st.st_ino) {
            throw FileErrorFromErrno(EBUSY);
        }
        if (S_ISREG(target.st_mode) && ::ftruncate(out, 0) != 0) {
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
        if (::close(out) != 0) {
            out = -1;
            throw FileErrorFromErrno(errno);
        }
        out = -1;
    } catch (...) {
        if (out >= 0) {
            ::close(out);
        }
        ::close(in);
        throw;
    }
    ::close(in);
}

std::optional<std::int64_t> LastWriteTime(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

TextReader::TextReader(const std::string& path, LineEnds ends) : ends_(ends) {
    fd_ = OpenOrThrow(path, O_RDONLY);
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        throw FileErrorFromErrno(EISDIR);
    }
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
        if (c == '\n') {  // only reached with LineEnds::LineFeed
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

TextWriter::TextWriter(const std::string& path) {
    fd_ = OpenOrThrow(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
}

TextWriter::~TextWriter() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void TextWriter::write(const std::string& text) {
    pending_ += text;
}

void TextWriter::flush() {
    if (fd_ < 0) {
        throw FileError(kFileAccessDenied);
    }
    const std::string data = std::move(pending_);
    pending_.clear();
    WriteAll(fd_, data.data(), data.size());
}

void TextWriter::close() {
    if (fd_ < 0) {
        return;
    }
    flush();
    // fsync makes a full disk or a failing device show up here rather than be lost silently.
    const int synced = ::fsync(fd_);
    const int err = errno;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        throw FileErrorFromErrno(errno);
    }
    if (synced != 0 && err != EINVAL && err != EROFS) {
        throw FileErrorFromErrno(err);
    }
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

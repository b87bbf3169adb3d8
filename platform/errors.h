// Errors carry the message exactly as the error display shows it to the user.
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

/// An error meant for the user: what() is the text the error display shows.
class AppError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// File error codes the messages are known by.
enum FileErrorCode : int {
    kFileNotFound = 2,
    kInvalidFilename = 3,
    kTooManyOpenFiles = 4,
    kFileAccessDenied = 5,
    kReadBeyondEnd = 100,
    kDiskFull = 101,
    kInvalidNumericInput = 106,
};

/// The text for a file error code: "File not found", "Disk full", ..., "I/O error %d".
std::string FileErrorText(int code);

/// A failed file operation, with its code and the text for it.
class FileError : public AppError {
public:
    explicit FileError(int code);
    FileError(int code, const std::string& message);
    int code() const { return code_; }

private:
    int code_;
};

/// The file error for a failed system call's errno.
FileError FileErrorFromErrno(int err);

}  // namespace platform

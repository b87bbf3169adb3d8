/*
 * Turns file error codes into user texts, and maps system errno values onto those codes.
 */
#include "platform/errors.h"

#include <cerrno>

namespace platform {

// A code without a known text shows its own number; code 1005, for example, gives "I/O error
// 1005".
std::string FileErrorText(int code) {
    switch (code) {
        case kFileNotFound:
            return "File not found";
        case kInvalidFilename:
            return "Invalid filename";
        case kTooManyOpenFiles:
            return "Too many open files";
        case kFileAccessDenied:
            return "File access denied";
        case kReadBeyondEnd:
            return "Read beyond end of file";
        case kDiskFull:
            return "Disk full";
        case kInvalidNumericInput:
            return "Invalid numeric input";
        default:
            return "I/O error " + std::to_string(code);
    }
}

FileError::FileError(int code) : FileError(code, FileErrorText(code)) {}

FileError::FileError(int code, const std::string& message) : AppError(message), code_(code) {}

// Several errno values share one code, so the user sees one text for the whole group: EACCES,
// EROFS and EBUSY, for instance, all give "File access denied". An errno outside these groups,
// such as 5, gives code 1005 with the text "I/O error 5". That code differs from every known code,
// and the text still names the errno.
FileError FileErrorFromErrno(int err) {
    switch (err) {
        case ENOENT:
            return FileError(kFileNotFound);
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return FileError(kInvalidFilename);
        case EMFILE:
        case ENFILE:
            return FileError(kTooManyOpenFiles);
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY:
        case EBUSY:
            return FileError(kFileAccessDenied);
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return FileError(kDiskFull);
        default:
            // Codes the known texts do not cover keep their own number, so that no two
            // different failures show the same text.
            return FileError(1000 + err, "I/O error " + std::to_string(err));
    }
}

}  // namespace platform

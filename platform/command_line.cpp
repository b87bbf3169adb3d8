/*
 * Answers --help or --version on the command line before the program starts.
 */
#include "platform/command_line.h"

#include <cstdio>
#include <cstring>

namespace platform {

std::optional<int> AnswerInfoOption(int argc, const char* const* argv, const char* help,
                                    const char* version) {
    // Arguments are scanned from argv[1] with exact comparison, and the first match wins: for
    // "prog --version --help" only the version text is printed. The exit status is 0 when both
    // writing and flushing succeed, else 1.
    for (int i = 1; i < argc; ++i) {
        const char* text = std::strcmp(argv[i], "--help") == 0      ? help
                           : std::strcmp(argv[i], "--version") == 0 ? version
                                                                    : nullptr;
        if (text != nullptr) {
            const bool written = std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0;
            return written ? 0 : 1;
        }
    }
    return std::nullopt;
}

}  // namespace platform

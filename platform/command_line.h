// The two options every program of ours answers without starting: --help and --version.
#pragma once

#include <optional>

namespace platform {

/// When an argument is "--help" or "--version", prints `help` or `version` (each a whole text,
/// line end included) to standard output and returns the exit status; nullopt otherwise, and then
/// the program starts as it would without options.
std::optional<int> AnswerInfoOption(int argc, const char* const* argv, const char* help,
                                    const char* version);

}  // namespace platform

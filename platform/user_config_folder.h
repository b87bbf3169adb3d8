// Where a program keeps one user's private files: the XDG user configuration and data folders.
#pragma once

#include <string>

namespace platform {

/// The user's configuration folder, without a trailing "/": $XDG_CONFIG_HOME when it holds an
/// absolute path, otherwise ".config" in the home folder ($HOME, or the password database).
std::string UserConfigFolder();

/// The user's data folder, without a trailing "/": $XDG_DATA_HOME when it holds an absolute
/// path, otherwise ".local/share" in the home folder.
std::string UserDataFolder();

/// Creates `path` and any missing folders above it, readable by their owner only. Raises
/// FileError when a folder cannot be created.
void MakePrivateFolders(const std::string& path);

}  // namespace platform

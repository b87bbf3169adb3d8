/*
 * Finds the user's config and data folders by the XDG rules and creates a folder path that only
 * its owner may use. Each folder comes from its XDG variable when that holds an absolute path,
 * otherwise from the home folder. The home folder comes from HOME, else from the password
 * database, else is "/".
 */
#include "platform/user_config_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/errors.h"

namespace platform {
namespace {

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return home;
    }
    // The buffer is the scratch space getpwuid_r fills with the entry's strings; an entry too
    // large for it makes the call fail, and the home folder becomes "/".
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return "/";
}

// $`variable` when it holds an absolute path (the XDG rules ignore a relative one), otherwise
// `fallback` in the home folder.
std::string XdgFolder(const char* variable, const char* fallback) {
    const char* xdg = std::getenv(variable);
    if (xdg != nullptr && xdg[0] == '/') {
        std::string folder = xdg;
        // Trailing slashes are cut but a lone "/" is kept, so "/cfg//" becomes "/cfg".
        while (folder.size() > 1 && folder.back() == '/') {
            folder.pop_back();
        }
        return folder;
    }
    std::string home = HomeFolder();
    // The separator is added only when missing, so "/home/u" and "/home/u/" both lead to
    // "/home/u/.config".
    if (home.back() != '/') {
        home += '/';
    }
    return home + fallback;
}

}  // namespace

std::string UserConfigFolder() {
    return XdgFolder("XDG_CONFIG_HOME", ".config");
}

std::string UserDataFolder() {
    return XdgFolder("XDG_DATA_HOME", ".local/share");
}

void MakePrivateFolders(const std::string& path) {
    if (path.empty()) {
        throw FileError(kInvalidFilename);
    }
    // Each prefix up to a slash is made in turn, the search starting at 1 so the root alone is
    // never a part: "/a/b" makes "/a" and then "/a/b". A part that exists already is no error, and
    // it keeps its own permissions.
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string part = path.substr(0, end);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            throw FileErrorFromErrno(errno);
        }
        if (end == std::string::npos) {
            break;
        }
    }
    // An EEXIST from mkdir says nothing of what is there, so a file standing at the full path is
    // caught here.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        throw FileErrorFromErrno(errno);
    }
    if (!S_ISDIR(st.st_mode)) {
        throw FileErrorFromErrno(ENOTDIR);
    }
}

}  // namespace platform

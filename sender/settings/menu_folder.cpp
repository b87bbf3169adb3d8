/*
 * Builds the settings folder path under the user's data folder, creates it with private
 * permissions and makes it the current folder; any FileError becomes an AppError naming the
 * folder.
 */
#include "sender/settings/menu_folder.h"

#include <unistd.h>

#include <cerrno>

#include "platform/errors.h"
#include "platform/user_config_folder.h"

namespace tolvane {

std::string MenuFolder() {
    return platform::UserDataFolder() + "/tolvane";
}

std::string EnterMenuFolder() {
    const std::string folder = MenuFolder();
    try {
        platform::MakePrivateFolders(folder);
        // A failed chdir throws into the same catch, so it too is reported with the folder's name.
        if (::chdir(folder.c_str()) != 0) {
            throw platform::FileErrorFromErrno(errno);
        }
    } catch (const platform::FileError& e) {
        throw platform::AppError("Cannot use the folder " + folder +
                                 " for the settings: " + e.what());
    }
    return folder;
}

}  // namespace tolvane

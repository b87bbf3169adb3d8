// Zephrix's settings places for a fuzz target: the running program's own, with every place the
// environment can move put inside the target's private folder.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "fuzz/fuzz_support.h"
#include "gateway/settings/settings_store.h"

namespace fuzzsupport {

inline zephrix::SettingsPaths PrivateSettingsPaths() {
    ::setenv("ZEPHRIX_STATE_DIR", Folder().c_str(), 1);
    const zephrix::SettingsPaths paths = zephrix::SettingsPaths::ForThisProgram();
    for (const std::string& file : {paths.storeFile(), paths.fallbackFile()}) {
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    }
    return paths;
}

}  // namespace fuzzsupport

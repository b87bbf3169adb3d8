// Zephrix's fallback file "aprsconfig.txt" over any content, loaded as a start-up loads it when
// the store cannot be written. The validation key exists, so protected texts are opened.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "fuzz/fuzz_support.h"
#include "gateway/core/state.h"
#include "gateway/report/station_types.h"
#include "gateway/settings/settings_store.h"
#include "platform/errors.h"
#include "tests/support/fake_main_view.h"

namespace {

zephrix::SettingsPaths Paths() {
    zephrix::SettingsPaths paths;
    paths.configFolder = fuzzsupport::Folder() + "/config";
    paths.programFolder = fuzzsupport::Folder() + "/program/";
    paths.programPath = paths.programFolder + "zephrix";
    std::filesystem::create_directories(paths.programFolder);
    std::filesystem::create_directories(paths.configFolder + "/zephrix");
    platform::CredentialProtector(paths.validationKeyFile(),
                                  platform::CredentialProtector::KeyAccess::AllLocalUsers)
        .protect("12345");
    return paths;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const zephrix::SettingsPaths paths = Paths();
    static const auto stations = zephrix::StationNames();
    fuzzsupport::WriteInput("program/aprsconfig.txt", data, size);
    zephrix::RuntimeState state;  // the store counts as not writable: the file is loaded
    testsupport::FakeMainView view;
    view.setStationNames(stations);
    zephrix::SettingsStore store(state, view, paths, {});
    try {
        store.load();
    } catch (const platform::AppError&) {
        // the file error of a file that cannot be read is the one expected failure
    }
    return 0;
}

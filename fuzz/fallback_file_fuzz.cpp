// Zephrix's fallback file "aprsconfig.txt" over any content, loaded as a start-up loads it when
// the store cannot be written. The validation key exists, so protected texts are opened.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "fuzz/settings_paths.h"
#include "gateway/core/state.h"
#include "gateway/report/station_types.h"
#include "gateway/settings/settings_store.h"
#include "platform/errors.h"
#include "tests/support/fake_main_view.h"
#include "tests/support/temp_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const zephrix::SettingsPaths paths = fuzzsupport::PrivateSettingsPaths();
    static const auto stations = zephrix::StationNames();
    static const bool keyMade = [] {
        platform::CredentialProtector(paths.validationKeyFile(),
                                      platform::CredentialProtector::KeyAccess::AllLocalUsers)
            .protect("12345");
        return true;
    }();
    (void)keyMade;
    testsupport::WriteWholeFile(paths.fallbackFile(),
                                std::string(reinterpret_cast<const char*>(data), size));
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

// The settings store opened over any database file: every typed read, a write, and a whole
// start-up (probe and load from the key) of Zephrix.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "fuzz/fuzz_support.h"
#include "fuzz/settings_paths.h"
#include "gateway/core/state.h"
#include "gateway/report/station_types.h"
#include "gateway/settings/setting_names.h"
#include "gateway/settings/settings_store.h"
#include "gateway/settings/typed_store.h"
#include "platform/errors.h"
#include "tests/support/fake_main_view.h"
#include "tests/support/temp_folder.h"

namespace {

// Swallows only AppError, so one failing step does not stop the later ones. Any other exception
// still escapes and is reported by the fuzzer.
template <typename Run>
void Quietly(Run&& run) {
    try {
        run();
    } catch (const platform::AppError&) {
        // the store's messages are the expected failures
    }
}

}  // namespace

// The paths and station names are made once per process. Each input is written as the whole
// database after any leftover "-journal" file beside it is removed, so only the input's bytes
// shape the store.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace names = zephrix::names;
    static const zephrix::SettingsPaths paths = fuzzsupport::PrivateSettingsPaths();
    static const auto stations = zephrix::StationNames();
    const std::string database = paths.storeFile();
    std::filesystem::remove(database + "-journal");
    testsupport::WriteWholeFile(database, std::string(reinterpret_cast<const char*>(data), size));

    // Each typed read runs on its own under Quietly, so a failure in one still lets the next run.
    zephrix::TypedStore key(database, names::kSettingsKey);
    Quietly([&] { key.valueExists(names::kCallSign); });
    Quietly([&] { key.readString(names::kFileLocation); });
    Quietly([&] { key.readInteger(names::kLatDeg); });
    Quietly([&] { key.readBool(names::kMinimized); });
    Quietly([&] { key.readReal(names::kLatSec); });

    zephrix::RuntimeState state;
    testsupport::FakeMainView view;
    view.setStationNames(stations);
    zephrix::SettingsStore store(state, view, paths, {});
    // Probe and load share one step, so load is not reached once probe has failed.
    Quietly([&] {
        store.probe();
        store.load();
    });
    // The delete comes after the full start-up, on the same key handle opened before it.
    Quietly([&] { key.deleteValue(names::kTestWrite); });
    return 0;
}

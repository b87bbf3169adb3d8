// A settings store on temporary folders, with a window of plain fields: what the settings tests
// share.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "gateway/core/state.h"
#include "gateway/report/station_types.h"
#include "gateway/settings/setting_names.h"
#include "gateway/settings/settings_store.h"
#include "gateway/settings/typed_store.h"
#include "platform/credential_protector.h"
#include "platform/errors.h"
#include "tests/support/fake_main_view.h"
#include "tests/support/temp_folder.h"

namespace settingstest {

using testsupport::FakeMainView;
using zephrix::Axis;

/// A passcode that cannot turn up in a file by chance.
inline constexpr char kPasscode[] = "Pc73519";

/// Every setting of a window, as one readable line, for comparing two windows.
inline std::string Fields(const FakeMainView& v) {
    const auto pos = [](const FakeMainView::Position& p) {
        return std::to_string(p.degrees) + "/" + std::to_string(p.minutes) + "/" + p.secondsText +
               "/" + std::to_string(p.hemisphere);
    };
    const auto box = [](bool checked) { return checked ? "[x]" : "[ ]"; };
    return "file=" + v.fileLocationText + " lat=" + pos(v.lat) + " lon=" + pos(v.lon) +
           " call=" + v.callsignText + " validation=" + v.validationText +
           " interval=" + v.interval + " station=" + std::to_string(v.stationSelected) + ":" +
           v.stationText() + " server=" + v.serverNameText + ":" + v.serverPortText +
           " auto=" + box(v.autoServerChecked) + " min=" + box(v.minimizedChecked) +
           " start=" + box(v.autoStartChecked);
}

class SettingsFixture : public ::testing::Test {
protected:
    SettingsFixture() {
        paths_ = zephrix::SettingsPaths::InFolder(tmp_ / "state", tmp_ / "program/zephrix");
        std::filesystem::create_directories(paths_.stateFolder);
    }

    /// A window after the start values of start-up, with the station list filled.
    static FakeMainView freshView() {
        FakeMainView v;
        v.setStationNames(zephrix::StationNames());
        return v;
    }

    /// A window with every setting away from its start value.
    static FakeMainView filledView() {
        FakeMainView v = freshView();
        v.fileLocationText = "/home/wx/vws data/wxreport.txt";
        v.lat = {51, 30, "12.345", 1};
        v.lon = {7, 45, "45.250", 1};
        v.callsignText = "CW1234";
        v.validationText = kPasscode;
        v.interval = "15";
        v.selectStation("Davis Vantage Pro");
        v.autoServerChecked = false;
        v.serverNameText = "cwop.example.net";
        v.serverPortText = "14580";
        v.minimizedChecked = true;
        v.autoStartChecked = false;
        return v;
    }

    std::unique_ptr<zephrix::SettingsStore> storeFor(FakeMainView& view) {
        return std::make_unique<zephrix::SettingsStore>(state_, view, paths_, [this] {
            ++restarts_;
            fileAtRestart_ = testsupport::ReadWholeFile(paths_.fallbackFile());
        });
    }

    /// Probe and load, as start-up runs them; the message of the error that ends it, or "".
    std::string startUp(FakeMainView& view) {
        auto store = storeFor(view);
        try {
            store->probe();
            store->load();
        } catch (const platform::AppError& e) {
            return e.what();
        }
        return {};
    }

    /// "Save Configuration" after a start-up probe; the message of the error it raised, or "".
    std::string save(FakeMainView& view) {
        auto store = storeFor(view);
        store->probe();
        try {
            store->save();
        } catch (const platform::AppError& e) {
            return e.what();
        }
        return {};
    }

    zephrix::TypedStore key() const {
        return zephrix::TypedStore(paths_.storeFile(), zephrix::names::kSettingsKey);
    }

    /// The store can no longer be opened (a folder stands where its database was), while the
    /// validation key beside it stays readable.
    void makeKeyUnwritable() {
        std::filesystem::remove(paths_.storeFile());
        std::filesystem::create_directories(paths_.storeFile());
    }

    /// The protected form of `plain` under the machine's validation key.
    std::string protect(const std::string& plain) const {
        std::filesystem::create_directories(paths_.stateFolder);
        return platform::CredentialProtector(
                   paths_.validationKeyFile(),
                   platform::CredentialProtector::KeyAccess::AllLocalUsers)
            .protect(plain);
    }

    void writeFallback(const std::string& line) const {
        testsupport::WriteWholeFile(paths_.fallbackFile(), line);
    }
    std::string fallback() const { return testsupport::ReadWholeFile(paths_.fallbackFile()); }
    /// Whether the autostart entry is there and switched on.
    bool autostartOn() const {
        return zephrix::AutostartEntry(paths_.autostartFile(), paths_.programPath).exists();
    }

    testsupport::TempFolder tmp_{"settings"};
    zephrix::SettingsPaths paths_;
    zephrix::RuntimeState state_;
    int restarts_ = 0;
    std::string fileAtRestart_;
};

}  // namespace settingstest

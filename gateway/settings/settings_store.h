// Zephrix's settings: the typed store (the settings key), the fallback file, the autostart entry,
// and the last delivered packet.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "gateway/core/last_packet_store.h"
#include "gateway/core/state.h"
#include "gateway/core/view.h"
#include "gateway/settings/autostart_entry.h"
#include "gateway/settings/typed_store.h"
#include "platform/credential_protector.h"

namespace zephrix {

class FieldCursor;
struct SettingRow;

/// Where the settings live.
struct SettingsPaths {
    /// The machine-wide state folder: the store, its key and the fallback file.
    std::string stateFolder;
    /// The folder of the autostart entry for all users.
    std::string autostartFolder;
    /// The program file's full path: the autostart entry's command.
    std::string programPath;

    /// The places of the running program: the folders fixed when it was built, or, when
    /// ZEPHRIX_STATE_DIR names an absolute folder, everything inside that folder. Nothing else
    /// of the environment counts (desktops put a user's own folder first in XDG_CONFIG_DIRS,
    /// and sudo drops it).
    static SettingsPaths ForThisProgram();
    /// Everything inside `folder`: the state files directly, the autostart entry in
    /// <folder>/autostart. The layout of a run from the build tree and of the tests.
    static SettingsPaths InFolder(const std::string& folder, std::string programPath);
    /// The folder ZEPHRIX_STATE_DIR names (a value, may be null), without trailing "/"; empty
    /// when it names none or a relative one.
    static std::string OverrideFolder(const char* value);

    /// The typed store's database: <stateFolder>/registry.db.
    std::string storeFile() const;
    /// The machine-wide key that protects the stored validation, beside the store.
    std::string validationKeyFile() const;
    /// The autostart entry: <autostartFolder>/zephrix.desktop.
    std::string autostartFile() const;
    /// The fallback settings file: <stateFolder>/aprsconfig.txt.
    std::string fallbackFile() const;
};

class SettingsStore {
public:
    /// `restartSchedule` is the schedule's restart, the last step of a save.
    SettingsStore(RuntimeState& state, MainView& view, SettingsPaths paths,
                  std::function<void()> restartSchedule);
    ~SettingsStore();

    /// The write probe: sets RegistryWritable and enables or disables "Save Configuration".
    void probe();
    /// Loads from the key or the file; raises platform::AppError for the failures that end the
    /// start-up. A store another process keeps busy raises StoreBusy after clearing
    /// RegistryWritable and disabling "Save Configuration" for the rest of the run.
    void load();
    /// True when the last load found a writable key without a callsign: nothing was loaded.
    bool firstRun() const { return firstRun_; }
    /// "Save Configuration" (the window's Button1Click); raises platform::AppError at the first
    /// failure.
    void save();
    /// LastSentPacket: the key's "APRSpacket" while RegistryWritable, memory otherwise.
    LastPacketStore& lastPacket();

private:
    void loadFromKey();
    void loadFromKey(const SettingRow& row);
    void loadSeconds(Axis axis, const char* seconds, const char* hundredths);
    void loadFromFile();
    /// Takes the row's field of the file into the view; false, silently, at a number field that
    /// holds no number, which ends the reading. `last`: the field is the rest of the line.
    bool loadField(const SettingRow& row, FieldCursor& cursor, bool last);
    void refuseUnstorableValues() const;
    void writeKey();
    void writeAutostart();
    void writeFile();

    RuntimeState& state_;
    MainView& view_;
    SettingsPaths paths_;
    std::function<void()> restartSchedule_;
    TypedStore key_;
    AutostartEntry autostart_;
    platform::CredentialProtector protector_;
    std::unique_ptr<LastPacketStore> lastPacket_;
    bool firstRun_ = false;
};

}  // namespace zephrix

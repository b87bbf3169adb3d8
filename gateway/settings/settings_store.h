// Zephrix's settings: the typed store (the settings key), the fallback file next to the program,
// the autostart entry, and the last delivered packet.
#pragma once

#include <functional>
#include <string>

#include "gateway/core/last_packet_store.h"
#include "gateway/core/state.h"
#include "gateway/core/view.h"

namespace zephrix {

/// Where the settings live.
struct SettingsPaths {
    /// The machine-wide configuration folder: first of XDG_CONFIG_DIRS, /etc/xdg when unset.
    std::string configFolder;
    /// The folder of the program file, with a trailing "/": where "aprsconfig.txt" lives.
    std::string programFolder;
    /// The program file's full path: the autostart entry's command.
    std::string programPath;

    /// The paths for the running program.
    static SettingsPaths ForThisProgram();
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
    /// start-up.
    void load();
    /// "Save Configuration" (Button1Click); raises platform::AppError at the first failure.
    void save();
    /// LastSentPacket: the key's "APRSpacket" while RegistryWritable, memory otherwise.
    LastPacketStore& lastPacket();
};

}  // namespace zephrix

// The names of the settings' places beside the settings themselves (those are in the settings
// table): the settings key, the probe's and the last packet's values, the files and the autostart
// entry. Stored files and older installations rely on them.
#pragma once

#include "gateway/settings/settings_table.h"

namespace zephrix::names {

/// The settings key of the typed store.
inline constexpr char kSettingsKey[] = "Software\\Zephrix";

/// Written by every start-up probe.
inline constexpr char kTestWrite[] = "TestWrite";
inline constexpr char kTestWriteText[] = "test";

/// The last packet line delivered.
inline constexpr char kAprsPacket[] = "APRSpacket";

/// In the machine-wide state folder.
inline constexpr char kStoreFile[] = "registry.db";
inline constexpr char kValidationKeyFile[] = "validation.key";
inline constexpr char kFallbackFile[] = "aprsconfig.txt";

/// The autostart entry; below a state folder of its own, in the folder of that name.
inline constexpr char kAutostartFolder[] = "autostart";
inline constexpr char kAutostartFile[] = "zephrix.desktop";

}  // namespace zephrix::names

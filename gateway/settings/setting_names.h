// The names the settings are stored under, in one place: the settings key, its values, the
// fallback file and the autostart entry. Stored files and older installations rely on them.
#pragma once

namespace zephrix::names {

/// The settings key of the typed store.
inline constexpr char kSettingsKey[] = "Software\\Zephrix";

inline constexpr char kFileLocation[] = "FileLocation";
inline constexpr char kLatDeg[] = "LatDeg";
inline constexpr char kLatMin[] = "LatMin";
inline constexpr char kLatSec[] = "LatSec";
inline constexpr char kLonDeg[] = "LonDeg";
inline constexpr char kLonMin[] = "LonMin";
inline constexpr char kLonSec[] = "LonSec";
inline constexpr char kLatHem[] = "LatHem";
inline constexpr char kLonHem[] = "LonHem";
inline constexpr char kCallSign[] = "CallSign";
inline constexpr char kValidation[] = "Validation";
inline constexpr char kInterval[] = "Interval";
inline constexpr char kWXstation[] = "WXstation";
inline constexpr char kServerName[] = "ServerName";
inline constexpr char kServerPort[] = "ServerPort";
inline constexpr char kAutoServer[] = "AutoServer";
inline constexpr char kMinimized[] = "Minimized";

/// Hundredths of a second left by the older layout, where "LatSec"/"LonSec" were whole seconds.
inline constexpr char kLatSec2[] = "LatSec2";
inline constexpr char kLonSec2[] = "LonSec2";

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

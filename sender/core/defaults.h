// Tolvane's fixed texts and the values its controls hold before any settings are loaded.
#pragma once

#include <cstdint>

namespace tolvane {

/// The application's title: the window caption and the caption of every error box.
inline constexpr char kAppTitle[] = "Tolvane";

/// The settings file, relative to the current folder.
inline constexpr char kConfigFileName[] = "config.txt";

/// How often the report file's last-write time is looked at.
inline constexpr std::uint32_t kWatchIntervalMs = 1000;

/// One minute of the repeat timer's interval.
inline constexpr std::uint32_t kMinuteMs = 60000;

// Control defaults.
inline constexpr char kDefaultReportFile[] = "wxdata.txt";
inline constexpr char kDefaultMinutes[] = "10";
inline constexpr char kDefaultLat[] = "5524.00N";
inline constexpr char kDefaultLng[] = "03755.00E";
inline constexpr char kDefaultComment[] = "WX Test";
/// A regional APRS-IS rotation address: the servers behind it take turns.
inline constexpr char kDefaultServer[] = "euro.aprs2.net";
inline constexpr char kDefaultPort[] = "14580";
inline constexpr char kDefaultAprsUser[] = "CALL";
/// The pass APRS-IS gives a receive-only login; a real one comes from the user.
inline constexpr char kDefaultAprsPass[] = "-1";
inline constexpr char kDefaultStationCall[] = "UUDD";
/// A proxy on a private network, to be replaced by the user's own.
inline constexpr char kDefaultProxyServer[] = "192.168.1.1";
inline constexpr char kDefaultProxyPort[] = "3128";
inline constexpr char kDefaultProxyUser[] = "user";
inline constexpr char kDefaultProxyPass[] = "password";

}  // namespace tolvane

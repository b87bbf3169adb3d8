// The default APRS-IS servers, each known by its role. Every one listens on the same port.
#pragma once

namespace zephrix::servers {

inline constexpr char kPort[] = "14580";
inline constexpr char kCwopMain[] = "cwop.aprs.net";
inline constexpr char kCwop1[] = "cwop1.aprs.net";
inline constexpr char kCwop2[] = "cwop2.aprs.net";
inline constexpr char kCwop3[] = "cwop3.aprs.net";
inline constexpr char kAprsIsRotation[] = "rotate.aprs2.net";
inline constexpr char kAprsIsWeatherRotation[] = "rotate.aprs.net";

}  // namespace zephrix::servers

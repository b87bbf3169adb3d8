// Web addresses the window's links open, in one place.
#pragma once

namespace zephrix::addresses {

/// The citizen-weather network's sign-up page.
inline constexpr char kSignUpPage[] = "https://www.wxqa.com/SIGN-UP.html";
/// A station's data page: this prefix followed by the callsign (percent-encoded).
inline constexpr char kDataPagePrefix[] = "https://www.findu.com/cgi-bin/wxpage.cgi?call=";
/// The data page shown before any callsign has been saved.
inline constexpr char kPlaceholderCallsign[] = "CWXXXX";

}  // namespace zephrix::addresses

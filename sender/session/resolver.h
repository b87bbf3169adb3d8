// The host look-up of a send: a name or a dotted text to one dotted IPv4 address.
#pragma once

#include <cstddef>
#include <string>

namespace tolvane {

/// The longest host text the look-up takes.
inline constexpr std::size_t kLongestHostText = 255;

/// Looks `host` up (blocking) and, on success, sets `address` to the first IPv4 address as
/// "%d.%d.%d.%d" and returns true. Returns false, leaving `address` as it was, when the host
/// does not resolve or its text is longer than kLongestHostText.
bool ResolveDottedAddress(const std::string& host, std::string& address);

}  // namespace tolvane

// The weather-station models whose number goes into the packet.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace zephrix {

/// Slots 1 to 40; index 0 and the slots without a model hold empty texts.
inline constexpr std::size_t kStationSlots = 40;
const std::array<std::string, kStationSlots + 1>& StationTypeTable();

/// The texts of the non-empty slots, in slot order: what the station box is filled with.
std::vector<std::string> StationNames();

/// The slot whose text equals `name` exactly, 1 to 40; 0 when none does.
int StationNumber(const std::string& name);

}  // namespace zephrix

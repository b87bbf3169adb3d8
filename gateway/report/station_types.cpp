#include "gateway/report/station_types.h"

namespace zephrix {

const std::array<std::string, kStationSlots + 1>& StationTypeTable() {
    // The slot numbers are the model numbers the packet carries after "v", so the gaps stay.
    static const std::array<std::string, kStationSlots + 1> table = [] {
        std::array<std::string, kStationSlots + 1> t{};
        t[1] = "WM918, WX-200";
        t[2] = "LaCrosse/WS2000";
        t[3] = "WMR-918";
        t[4] = "Davis Weather Wizzard III";
        t[5] = "Davis Weather Monitor II";
        t[6] = "Davis Vantage Pro Plus";
        t[8] = "WMR-968, WMR-918H, WMR-918N, WMR-928";
        t[10] = "Ultimeter 100/800/2000";
        t[20] = "Rainwise WT-2000, WS-2000";
        t[26] = "Dallas 1-wire";
        t[31] = "Davis Vantage Pro";
        t[40] = "Capricorn 2000";
        return t;
    }();
    return table;
}

std::vector<std::string> StationNames() {
    std::vector<std::string> names;
    const auto& table = StationTypeTable();
    for (std::size_t slot = 1; slot <= kStationSlots; ++slot) {
        if (!table[slot].empty()) {
            names.push_back(table[slot]);
        }
    }
    return names;
}

int StationNumber(const std::string& name) {
    // An empty slot holds no model: an empty name must not pick the first gap (slot 7).
    if (name.empty()) {
        return 0;
    }
    const auto& table = StationTypeTable();
    for (std::size_t slot = 1; slot <= kStationSlots; ++slot) {
        if (table[slot] == name) {
            return static_cast<int>(slot);
        }
    }
    return 0;
}

}  // namespace zephrix

// The station's settings as the window holds them at one moment: what the packet, the login line
// and the schedule read. Taken from the window when a handler runs, so the
// logic works on plain values; the window stays the one place they are kept.
#pragma once

#include <string>

#include "gateway/core/view.h"
#include "platform/text.h"

namespace zephrix {

/// The Interval box's value as the logic reads it: its whole number, the box's minimum when it
/// holds none. A typed value outside the range counts as typed until the box clamps it.
inline int IntervalMinutes(const std::string& intervalText) {
    return platform::TryParseInt(intervalText).value_or(kIntervalRange.min);
}

/// The seconds box's value as the settings store it: the number its text holds, blanks and
/// control characters around it ignored, unclamped; 0, the box's minimum, when it holds none.
/// The packet reads the same text in exact thousandths clamped to the box's range instead (see
/// HundredthsOfMinute): it needs the x87 rounding of the old program, which a double cannot give.
inline double StoredSeconds(const std::string& secondsText) {
    return platform::TryParseDecimal(platform::Trim(secondsText)).value_or(0.0);
}

/// One position row: degrees, minutes, the seconds box's text ("30.000") and the hemisphere
/// list's index (0 Northern/Western, 1 Southern/Eastern, -1 none).
struct PositionSettings {
    int degrees = 0;
    int minutes = 0;
    std::string secondsText = "0.000";
    int hemisphere = 0;
};

struct StationSettings {
    /// The callsign and validation boxes' texts, untrimmed.
    std::string callsign;
    std::string validation;
    PositionSettings latitude;
    PositionSettings longitude;
    /// The station list's selected index (-1 for none) and that item's text.
    int stationIndex = -1;
    std::string stationText;
    /// The Interval box's value (IntervalMinutes).
    int intervalMinutes = kIntervalRange.min;
    /// The program's version text as the version label shows it.
    std::string versionText;

    const PositionSettings& position(Axis axis) const {
        return axis == Axis::Latitude ? latitude : longitude;
    }
};

/// The settings the window shows now.
inline StationSettings ReadStationSettings(const MainView& view) {
    StationSettings s;
    s.callsign = view.callsign();
    s.validation = view.validation();
    for (const Axis axis : {Axis::Latitude, Axis::Longitude}) {
        PositionSettings& row = axis == Axis::Latitude ? s.latitude : s.longitude;
        row.degrees = view.degrees(axis);
        row.minutes = view.minutes(axis);
        row.secondsText = view.secondsText(axis);
        row.hemisphere = view.hemisphere(axis);
    }
    s.stationIndex = view.stationIndex();
    s.stationText = view.stationText();
    s.intervalMinutes = IntervalMinutes(view.intervalText());
    s.versionText = view.versionText();
    return s;
}

}  // namespace zephrix

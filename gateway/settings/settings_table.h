// Zephrix's settings, each once: the name it is stored under in the settings key, its type, its
// start value, its range and its field in the fallback file, which is one line of the fields in
// the table's order, separated by ",". The store's load, save and file, and the start-up's start
// values, all go by this table. Stored files and older installations rely on the names, the
// types and the order.
//
// A new setting is a name and a row here, its control in MainView, in TForm1 and in the tests'
// plain-fields view, and the code that uses it. Mind the files already written: the fallback
// file's fields have no names, and its last field is the rest of the line.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "gateway/core/station_settings.h"
#include "gateway/core/view.h"

namespace zephrix {

namespace names {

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

}  // namespace names

/// Loads every row's start value into the window.
void LoadStartValues(MainView& view);

/// What a setting holds, and so how the key stores it and the file writes it.
enum class SettingType {
    /// A typed text: a string in the key, trimmed in the file. Loaded without control characters.
    Text,
    /// The validation: a text stored protected.
    Protected,
    /// A number box or a list's index: an integer.
    Integer,
    /// A seconds box: a real, in the file its shortest decimal. Older keys hold whole seconds in
    /// the integer of the same name and the hundredths in a second integer (`olderHundredths`).
    Seconds,
    /// The station list: the selected item's text, stored only while one is selected.
    Station,
    /// A check box: a bool in the key, "Y" or "N" in the file.
    Flag,
    /// The autostart check box: not in the key; the autostart entry's presence is its value.
    AutostartEntry,
};

/// How the settings key's load treats a value it cannot read.
enum class WhenUnreadable {
    /// The load ends with the store's message.
    EndsTheLoad,
    /// An empty text, or for a flag `flagFallback`, is loaded without a message.
    Fallback,
};

/// The controls a setting is loaded into and saved from. Only the member of the row's type is set.
struct SettingControl {
    std::string (*text)(const MainView&) = nullptr;
    void (*setText)(MainView&, const std::string&) = nullptr;
    int (*integer)(const MainView&) = nullptr;
    void (*setInteger)(MainView&, int) = nullptr;
    bool (*flag)(const MainView&) = nullptr;
    void (*setFlag)(MainView&, bool) = nullptr;
    Axis axis = Axis::Latitude;  // Seconds rows
};

struct SettingRow {
    /// The value's name in the settings key; empty for a setting kept elsewhere.
    const char* storedName = "";
    SettingType type = SettingType::Text;
    SettingControl control;
    WhenUnreadable unreadable = WhenUnreadable::EndsTheLoad;
    bool flagFallback = false;
    /// Loaded from the key before every other value: the window's start-up display follows it
    /// even when a later value ends the load.
    bool loadedFirst = false;
    /// The range a loaded value is clamped to, by its box (Integer rows).
    Range range{0, 0};
    /// The start value, loaded before the settings (Text and Protected rows: `startText`; the
    /// others: `startInteger`, for the station list the index). Rows without one keep the value
    /// the window was made with.
    std::optional<const char*> startText;
    std::optional<int> startInteger;
    /// Seconds rows: the older layout's hundredths.
    const char* olderHundredths = "";
    /// The file's field is read after the blanks and control characters before it are dropped.
    bool fileFieldTrimmedBefore = false;

    // The table below is written with these: each returns the row with one more property.
    constexpr SettingRow text(std::string (*get)(const MainView&),
                              void (*set)(MainView&, const std::string&)) const {
        SettingRow r = *this;
        r.control.text = get;
        r.control.setText = set;
        return r;
    }
    constexpr SettingRow integer(int (*get)(const MainView&), void (*set)(MainView&, int),
                                 Range valueRange) const {
        SettingRow r = *this;
        r.control.integer = get;
        r.control.setInteger = set;
        r.range = valueRange;
        return r;
    }
    constexpr SettingRow flag(bool (*get)(const MainView&), void (*set)(MainView&, bool)) const {
        SettingRow r = *this;
        r.control.flag = get;
        r.control.setFlag = set;
        return r;
    }
    constexpr SettingRow seconds(Axis axis, const char* hundredths) const {
        SettingRow r = *this;
        r.control.axis = axis;
        r.olderHundredths = hundredths;
        return r;
    }
    constexpr SettingRow startingAt(const char* start) const {
        SettingRow r = *this;
        r.startText = start;
        return r;
    }
    constexpr SettingRow startingAt(int start) const {
        SettingRow r = *this;
        r.startInteger = start;
        return r;
    }
    /// An unreadable value loads `fallbackFlag` (flags) or an empty text without a message.
    constexpr SettingRow orWhenUnreadable(bool fallbackFlag = false) const {
        SettingRow r = *this;
        r.unreadable = WhenUnreadable::Fallback;
        r.flagFallback = fallbackFlag;
        return r;
    }
    constexpr SettingRow loadFirst() const {
        SettingRow r = *this;
        r.loadedFirst = true;
        return r;
    }
    constexpr SettingRow trimmedBeforeInFile() const {
        SettingRow r = *this;
        r.fileFieldTrimmedBefore = true;
        return r;
    }
};

constexpr SettingRow Row(const char* storedName, SettingType type) {
    SettingRow r;
    r.storedName = storedName;
    r.type = type;
    return r;
}

namespace settings_rows {

/// A position row's value of one axis, for the rows of both axes.
template <int (MainView::*get)(Axis) const, Axis axis>
int AxisValue(const MainView& v) {
    return (v.*get)(axis);
}
template <void (MainView::*set)(Axis, int), Axis axis>
void SetAxisValue(MainView& v, int value) {
    (v.*set)(axis, value);
}

inline constexpr Range kHemisphereRange{0, 1};

}  // namespace settings_rows

inline constexpr std::array<SettingRow, 18> kSettingRows = {
    Row(names::kFileLocation, SettingType::Text)
        .text([](const MainView& v) { return v.fileLocation(); },
              [](MainView& v, const std::string& s) { v.setFileLocation(s); })
        .startingAt(""),
    Row(names::kLatDeg, SettingType::Integer)
        .integer(settings_rows::AxisValue<&MainView::degrees, Axis::Latitude>,
                 settings_rows::SetAxisValue<&MainView::setDegrees, Axis::Latitude>, kDegreeRange)
        .startingAt(0),
    Row(names::kLatMin, SettingType::Integer)
        .integer(settings_rows::AxisValue<&MainView::minutes, Axis::Latitude>,
                 settings_rows::SetAxisValue<&MainView::setMinutes, Axis::Latitude>, kMinuteRange)
        .startingAt(0),
    Row(names::kLatSec, SettingType::Seconds)
        .seconds(Axis::Latitude, names::kLatSec2)
        .startingAt(0),
    Row(names::kLonDeg, SettingType::Integer)
        .integer(settings_rows::AxisValue<&MainView::degrees, Axis::Longitude>,
                 settings_rows::SetAxisValue<&MainView::setDegrees, Axis::Longitude>, kDegreeRange)
        .startingAt(0),
    Row(names::kLonMin, SettingType::Integer)
        .integer(settings_rows::AxisValue<&MainView::minutes, Axis::Longitude>,
                 settings_rows::SetAxisValue<&MainView::setMinutes, Axis::Longitude>, kMinuteRange)
        .startingAt(0),
    Row(names::kLonSec, SettingType::Seconds)
        .seconds(Axis::Longitude, names::kLonSec2)
        .startingAt(0),
    Row(names::kLatHem, SettingType::Integer)
        .integer(settings_rows::AxisValue<&MainView::hemisphere, Axis::Latitude>,
                 settings_rows::SetAxisValue<&MainView::setHemisphere, Axis::Latitude>,
                 settings_rows::kHemisphereRange)
        .startingAt(0),
    Row(names::kLonHem, SettingType::Integer)
        .integer(settings_rows::AxisValue<&MainView::hemisphere, Axis::Longitude>,
                 settings_rows::SetAxisValue<&MainView::setHemisphere, Axis::Longitude>,
                 settings_rows::kHemisphereRange)
        .startingAt(0),
    Row(names::kCallSign, SettingType::Text)
        .text([](const MainView& v) { return v.callsign(); },
              [](MainView& v, const std::string& s) { v.setCallsign(s); })
        .startingAt(""),
    Row(names::kValidation, SettingType::Protected)
        .text([](const MainView& v) { return v.validation(); },
              [](MainView& v, const std::string& s) { v.setValidation(s); })
        .startingAt("-1"),
    Row(names::kInterval, SettingType::Integer)
        .integer([](const MainView& v) { return IntervalMinutes(v.intervalText()); },
                 [](MainView& v, int minutes) { v.setInterval(minutes); }, kIntervalRange)
        .startingAt(kIntervalRange.min),
    Row(names::kWXstation, SettingType::Station).orWhenUnreadable().startingAt(-1),
    Row(names::kServerName, SettingType::Text)
        .text([](const MainView& v) { return v.serverName(); },
              [](MainView& v, const std::string& s) { v.setServerFields(s, v.serverPort()); })
        .orWhenUnreadable(),
    Row(names::kServerPort, SettingType::Text)
        .text([](const MainView& v) { return v.serverPort(); },
              [](MainView& v, const std::string& s) { v.setServerFields(v.serverName(), s); })
        .orWhenUnreadable(),
    Row(names::kAutoServer, SettingType::Flag)
        .flag([](const MainView& v) { return v.autoServer(); },
              [](MainView& v, bool checked) { v.setAutoServer(checked); })
        .orWhenUnreadable(true),
    Row(names::kMinimized, SettingType::Flag)
        .flag([](const MainView& v) { return v.minimized(); },
              [](MainView& v, bool checked) { v.setMinimized(checked); })
        .orWhenUnreadable(false)
        .loadFirst()
        .trimmedBeforeInFile(),
    Row("", SettingType::AutostartEntry)
        .flag([](const MainView& v) { return v.autoStart(); },
              [](MainView& v, bool checked) { v.setAutoStart(checked); })
        .trimmedBeforeInFile(),
};

}  // namespace zephrix

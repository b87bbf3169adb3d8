// What the logic of Zephrix needs of its window: the controls' current values, read at the moment
// a handler runs, and the few displays it writes. The Qt window implements it; tests implement it
// with plain fields.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zephrix {

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
    bool operator==(const Rgb&) const = default;
};

inline constexpr Rgb kLedGreen{0, 255, 0};
inline constexpr Rgb kLedGrey{128, 128, 128};
inline constexpr Rgb kInputYellow{253, 254, 199};
inline constexpr Rgb kDisabledSilver{192, 192, 192};

/// The longest tray hint shown, in characters; longer texts are cut.
inline constexpr std::size_t kTrayHintLimit = 63;
/// The server caption (Label22) outside a session.
inline constexpr char kServerCaption[] = "Server:";
/// The tray hint between sessions.
inline constexpr char kWaitingHint[] = "Waiting";

/// The tray hint as shown: the first kTrayHintLimit characters of `hint` (UTF-8), never a part of
/// one.
inline std::string TrayHintText(std::string_view hint) {
    std::size_t characters = 0;
    std::size_t end = 0;
    for (; end < hint.size(); ++end) {
        const bool continuation = (static_cast<unsigned char>(hint[end]) & 0xC0) == 0x80;
        if (!continuation && characters++ == kTrayHintLimit) {
            break;
        }
    }
    return std::string(hint.substr(0, end));
}

/// Ranges of the number boxes; a loaded value or a value left in a box clamps to them.
struct Range {
    int min;
    int max;
};
inline constexpr Range kDegreeRange{0, 180};
inline constexpr Range kMinuteRange{0, 59};
inline constexpr Range kIntervalRange{10, 999};
inline constexpr double kSecondsMax = 59.999;

/// The two position rows share a shape.
enum class Axis { Latitude, Longitude };

class MainView {
public:
    virtual ~MainView() = default;

    // Configuration group.
    virtual std::string fileLocation() const = 0;  // FileLocationDisplay
    virtual void setFileLocation(const std::string& path) = 0;
    /// The Interval box's text as it stands, typed or not.
    virtual std::string intervalText() const = 0;
    /// Loads a value into the Interval box, which clamps it to its range.
    virtual void setInterval(int minutes) = 0;
    virtual std::string callsign() const = 0;
    virtual void setCallsign(const std::string& text) = 0;
    virtual std::string validation() const = 0;
    virtual void setValidation(const std::string& text) = 0;

    /// ComboBox1: the selected index (-1 for none), the selected item's text, its items.
    virtual int stationIndex() const = 0;
    virtual std::string stationText() const = 0;
    virtual std::vector<std::string> stationItems() const = 0;
    virtual void setStationIndex(int index) = 0;
    /// Empties the box (items and text), then adds `names`; the box keeps its items sorted.
    virtual void setStationNames(const std::vector<std::string>& names) = 0;

    /// Degrees and minutes boxes: the value, or the box's minimum when its text is no number.
    virtual int degrees(Axis axis) const = 0;
    virtual int minutes(Axis axis) const = 0;
    /// The seconds box's text, with "." as decimal separator, exactly as it shows ("30.000").
    virtual std::string secondsText(Axis axis) const = 0;
    /// The hemisphere list's selected index: 0 Northern/Western, 1 Southern/Eastern, -1 none.
    virtual int hemisphere(Axis axis) const = 0;
    /// Loads a value into the box, which clamps it to its range.
    virtual void setDegrees(Axis axis, int value) = 0;
    virtual void setMinutes(Axis axis, int value) = 0;
    virtual void setSeconds(Axis axis, double value) = 0;
    virtual void setHemisphere(Axis axis, int index) = 0;

    /// Check boxes. Loading a state other than the current one runs the box's click handler.
    virtual bool autoServer() const = 0;
    virtual void setAutoServer(bool checked) = 0;
    virtual bool minimized() const = 0;
    virtual void setMinimized(bool checked) = 0;
    virtual bool autoStart() const = 0;
    virtual void setAutoStart(bool checked) = 0;

    /// "Save Configuration" enabled or not.
    virtual void setSaveEnabled(bool enabled) = 0;

    // VWS data group.
    virtual void setReportLines(const std::string& line1,
                                const std::string& line2) = 0;  // Label1, Label2

    // APRS group.
    virtual std::string serverName() const = 0;
    virtual std::string serverPort() const = 0;
    virtual void setServerFields(const std::string& host, const std::string& port) = 0;
    virtual void setServerCaption(const std::string& caption) = 0;  // Label22
    virtual void setPacketText(const std::string& packet) = 0;      // Label20
    virtual void setLedColor(Rgb color) = 0;
    /// The data-page link's caption (Label15).
    virtual void setDataPageCaption(const std::string& caption) = 0;

    /// The tray icon's hint; the caller has already cut it (TrayHintText).
    virtual void setTrayHint(const std::string& hint) = 0;

    /// The program's version text as the version label shows it.
    virtual std::string versionText() const = 0;
};

}  // namespace zephrix

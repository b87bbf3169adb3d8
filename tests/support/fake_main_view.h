// The window of Zephrix as plain fields, for logic tests: the boxes clamp as the real ones do, and
// every display the logic writes is recorded.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "gateway/core/view.h"

namespace testsupport {

// Tests read and write the public fields directly; the setters normalise the way the window's
// controls do (clamping, sorting, index checks), and the getters return the fields as stored, so a
// test can also place values no real control would hold.
class FakeMainView : public zephrix::MainView {
public:
    // One coordinate's four boxes; setHemisphere leaves -1 for any index other than 0 or 1.
    struct Position {
        int degrees = 0;
        int minutes = 0;
        // The default has the same three-decimal form that setSeconds writes.
        std::string secondsText = "0.000";
        int hemisphere = 0;
    };

    // Control values, set freely by tests (as a user typing would).
    std::string fileLocationText;
    std::string interval = "10";
    std::string callsignText;
    std::string validationText = "-1";
    // Only setStationNames sorts; a test assigning the vector directly must keep the order itself.
    std::vector<std::string> stations;  // kept sorted
    // -1 means no selection; stationText gives an empty text for any index outside the list.
    int stationSelected = -1;
    Position lat;
    Position lon;
    bool autoServerChecked = true;
    bool minimizedChecked = false;
    bool autoStartChecked = true;
    bool saveEnabled = true;
    std::string serverNameText;
    std::string serverPortText;
    std::string version = "1.9.8.0";

    // Displays written by the logic.
    std::string label1, label2, label20;
    std::string label22 = "Server:";
    std::string dataPageCaption;
    // The starting colour is not in ledColors, which records only setLedColor calls.
    zephrix::Rgb led = zephrix::kLedGrey;
    std::string trayHint = "Waiting";
    std::vector<std::string> trayHints;   // every hint set, in order
    std::vector<zephrix::Rgb> ledColors;  // every colour set, in order
    /// Runs when a check box changes by loading (the window's click handler).
    std::function<void()> onCheckBoxClick;
    // Counts only changes made through the check box setters, not direct writes to the fields.
    int checkBoxClicks = 0;

    std::string fileLocation() const override { return fileLocationText; }
    void setFileLocation(const std::string& path) override { fileLocationText = path; }
    std::string intervalText() const override { return interval; }
    void setInterval(int minutes) override {
        // The interval is stored as text after clamping to kIntervalRange, as the box would show
        // it.
        interval = std::to_string(
            std::clamp(minutes, zephrix::kIntervalRange.min, zephrix::kIntervalRange.max));
    }
    std::string callsign() const override { return callsignText; }
    void setCallsign(const std::string& text) override;
    std::string validation() const override { return validationText; }
    void setValidation(const std::string& text) override { validationText = text; }

    int stationIndex() const override { return stationSelected; }
    std::string stationText() const override {
        return stationSelected >= 0 && stationSelected < static_cast<int>(stations.size())
                   ? stations[static_cast<std::size_t>(stationSelected)]
                   : std::string();
    }
    std::vector<std::string> stationItems() const override { return stations; }
    void setStationIndex(int index) override {
        // An out-of-range index clears the selection instead of keeping the old one.
        stationSelected = index >= 0 && index < static_cast<int>(stations.size()) ? index : -1;
    }
    void setStationNames(const std::vector<std::string>& names) override {
        stations = names;
        std::sort(stations.begin(), stations.end());
        // The old index would point into a different list, so the selection is cleared.
        stationSelected = -1;
    }
    /// Selects the item with this text, as a user picking it from the list would.
    void selectStation(const std::string& name);

    int degrees(zephrix::Axis axis) const override { return pos(axis).degrees; }
    int minutes(zephrix::Axis axis) const override { return pos(axis).minutes; }
    std::string secondsText(zephrix::Axis axis) const override { return pos(axis).secondsText; }
    int hemisphere(zephrix::Axis axis) const override { return pos(axis).hemisphere; }
    void setDegrees(zephrix::Axis axis, int value) override {
        pos(axis).degrees = std::clamp(value, zephrix::kDegreeRange.min, zephrix::kDegreeRange.max);
    }
    void setMinutes(zephrix::Axis axis, int value) override {
        pos(axis).minutes = std::clamp(value, zephrix::kMinuteRange.min, zephrix::kMinuteRange.max);
    }
    void setSeconds(zephrix::Axis axis, double value) override;
    void setHemisphere(zephrix::Axis axis, int index) override {
        pos(axis).hemisphere = index >= 0 && index <= 1 ? index : -1;
    }

    bool autoServer() const override { return autoServerChecked; }
    void setAutoServer(bool checked) override { setCheck(autoServerChecked, checked); }
    bool minimized() const override { return minimizedChecked; }
    void setMinimized(bool checked) override { setCheck(minimizedChecked, checked); }
    bool autoStart() const override { return autoStartChecked; }
    void setAutoStart(bool checked) override { setCheck(autoStartChecked, checked); }
    void setSaveEnabled(bool enabled) override { saveEnabled = enabled; }

    void setReportLines(const std::string& line1, const std::string& line2) override {
        label1 = line1;
        label2 = line2;
    }
    std::string serverName() const override { return serverNameText; }
    std::string serverPort() const override { return serverPortText; }
    void setServerFields(const std::string& host, const std::string& port) override {
        serverNameText = host;
        serverPortText = port;
    }
    void setServerCaption(const std::string& caption) override { label22 = caption; }
    void setPacketText(const std::string& packet) override { label20 = packet; }
    void setLedColor(zephrix::Rgb color) override {
        led = color;
        ledColors.push_back(color);
    }
    void setDataPageCaption(const std::string& caption) override { dataPageCaption = caption; }
    void setTrayHint(const std::string& hint) override {
        trayHint = hint;
        // Every call is recorded, including one that repeats the current hint.
        trayHints.push_back(hint);
    }
    std::string versionText() const override { return version; }

    // Any axis other than Latitude maps to lon.
    Position& pos(zephrix::Axis axis) { return axis == zephrix::Axis::Latitude ? lat : lon; }
    const Position& pos(zephrix::Axis axis) const {
        return axis == zephrix::Axis::Latitude ? lat : lon;
    }

private:
    void setCheck(bool& box, bool checked) {
        // Setting the value a box already has does nothing, so neither the counter nor the handler
        // runs, as with a box that only fires on change.
        if (box == checked) {
            return;
        }
        // The field changes before the handler runs, so a handler reading the getter sees the new
        // state.
        box = checked;
        ++checkBoxClicks;
        if (onCheckBoxClick) {
            onCheckBoxClick();
        }
    }
};

}  // namespace testsupport

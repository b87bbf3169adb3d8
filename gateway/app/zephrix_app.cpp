/*
 * Wires Zephrix's units together and runs its start-up sequence and button handlers. Members are
 * built in declaration order. The guarded loop wraps the given loop, and the three timers come
 * from it. The settings store is followed by the upload controller, which takes the connect timer
 * and the settings' last packet, and then by the schedule, which takes the slot finder and minute
 * timer. Saving settings restarts the schedule, and the schedule's tick runs an upload. Each
 * public entry runs inside RunHandler, so any error reaches the error display.
 */
#include "gateway/app/zephrix_app.h"

#include <exception>
#include <utility>

#include "gateway/core/addresses.h"
#include "gateway/report/station_types.h"
#include "gateway/settings/settings_table.h"

namespace zephrix {

// The settings callback calls schedule_, which is built after settings_, so neither callback may
// fire before this constructor finishes.
ZephrixApp::ZephrixApp(MainView& view, StartupWindow& window, platform::ErrorDisplay& errors,
                       platform::EventLoop& loop, const platform::Clock& clock,
                       UploadSocket& socket, SettingsPaths paths)
    : view_(view),
      window_(window),
      errors_(errors),
      loop_(loop, errors),
      connectTimeout_(loop_.createTimer()),
      minuteTimer_(loop_.createTimer()),
      slotFinder_(loop_.createTimer()),
      paths_(std::move(paths)),
      settings_(state_, view_, paths_, [this] { schedule_.restart(); }),
      upload_(state_, view_, loop_, socket, *connectTimeout_, settings_.lastPacket()),
      schedule_(state_, view_, clock, *slotFinder_, *minuteTimer_,
                [this] { upload_.updateNow(); }) {}

ZephrixApp::~ZephrixApp() = default;

bool ZephrixApp::start() {
    return RunHandler(errors_, [this] {
        upload_.initServerState();              // 1
        view_.setStationNames(StationNames());  // 2
        state_.uploadBusy = false;              // 3
        loadStartValues();                      // 4
        settings_.probe();                      // 5
        settings_.load();                       // 6
        // The data page caption is built from the prefix and the callsign only once load has found
        // a previous run.
        if (!settings_.firstRun()) {            // 7
            view_.setDataPageCaption(std::string(addresses::kDataPagePrefix) + view_.callsign());
        }
        if (!view_.minimized()) {  // 8
            window_.showFromTray();
        }
        // The schedule's start takes steps 9, 10, 12 and 14 in their order; the two display
        // steps between them cannot fail and leave the schedule alone, so they go first.
        view_.setTrayHint(kWaitingHint);  // 11
        window_.autoServerClick();        // 13
        schedule_.start();                // 9, 10, 12, 14
    });
}

// The defaults are written before probe and load, so any values the load finds overwrite them.
void ZephrixApp::loadStartValues() {
    LoadStartValues(view_);
    view_.setReportLines("", "");
    view_.setPacketText("");
    view_.setServerCaption(kServerCaption);
    view_.setLedColor(kLedGrey);
}

void ZephrixApp::updateNow() {
    RunHandler(errors_, [this] { upload_.updateNow(); });
}

void ZephrixApp::saveSettings() {
    RunHandler(errors_, [this] { settings_.save(); });
}

}  // namespace zephrix

/*
 * Builds the gateway's logic over the window's interfaces and runs its start-up sequence and
 * button handlers. The constructor wires the units together: the settings store gets a callback
 * that restarts the schedule, and the schedule gets one that runs an upload at once. Every timer
 * is made through the guarded loop, so its ticks run under the error display. formCreate and the
 * click handlers run through RunHandler, so an error ends the handler and is shown to the user.
 */
#include "gateway/window/zephrix_app.h"

#include <exception>
#include <utility>

#include "gateway/core/addresses.h"
#include "gateway/report/station_types.h"

namespace zephrix {

namespace {

// loop_ is the guarded loop, so the timer it returns runs its handler under the error display. The
// explicit disable keeps the timer off until a logic unit enables it.
std::unique_ptr<platform::Timer> MakeTimer(platform::EventLoop& loop, std::uint32_t ms) {
    auto timer = loop.createTimer();
    timer->setInterval(ms);
    timer->setEnabled(false);
    return timer;
}

}  // namespace

// Members initialise in declaration order, so loop_ and the three timers exist before upload_ and
// schedule_ dereference them here.
ZephrixApp::ZephrixApp(MainView& view, StartupWindow& window, platform::ErrorDisplay& errors,
                       platform::EventLoop& loop, const platform::Clock& clock,
                       UploadSocket& socket, SettingsPaths paths)
    : view_(view),
      window_(window),
      errors_(errors),
      loop_(loop, errors),
      timer1_(MakeTimer(loop_, kConnectTimeoutMs)),
      timer2_(MakeTimer(loop_, kMinuteTimerDesignMs)),
      delayTimer_(MakeTimer(loop_, kSlotFinderMs)),
      paths_(std::move(paths)),
      settings_(state_, view_, paths_, [this] { schedule_.restart(); }),
      upload_(state_, view_, loop_, socket, *timer1_, settings_.lastPacket()),
      schedule_(state_, view_, clock, *delayTimer_, *timer2_, [this] { upload_.updateNow(); }) {}

ZephrixApp::~ZephrixApp() = default;

// Returns RunHandler's result. It is false when a step threw: the error has then been shown and no
// later step ran.
bool ZephrixApp::formCreate() {
    return RunHandler(errors_, [this] {
        upload_.initServerState();              // 1
        view_.setStationNames(StationNames());  // 2
        state_.uploadBusy = false;              // 3
        startValues();                          // 4
        settings_.probe();                      // 5
        settings_.load();                       // 6
        if (!settings_.firstRun()) {            // 7
            view_.setDataPageCaption(std::string(addresses::kDataPagePrefix) + view_.callsign());
        }
        if (!view_.minimized()) {  // 8
            window_.showFromTray();
        }
        // The schedule's start takes steps 9, 10, 12 and 14 in their order; the two display
        // steps between them cannot fail and leave the schedule alone, so they go first.
        view_.setTrayHint("Waiting");  // 11
        window_.autoServerClick();     // 13
        schedule_.start();             // 9, 10, 12, 14
    });
}

// Gives every control its starting value. formCreate runs this before settings_.load(), which can
// then replace these values.
void ZephrixApp::startValues() {
    view_.setFileLocation("");
    for (Axis axis : {Axis::Latitude, Axis::Longitude}) {
        view_.setDegrees(axis, 0);
        view_.setMinutes(axis, 0);
        view_.setSeconds(axis, 0.0);
        view_.setHemisphere(axis, 0);
    }
    view_.setCallsign("");
    view_.setValidation("-1");
    view_.setInterval(10);
    view_.setReportLines("", "");
    view_.setPacketText("");
    view_.setServerCaption("Server:");
    view_.setStationIndex(-1);
    view_.setLedColor(kLedGrey);
}

// RunHandler shows any error from the upload, and its result is dropped because a click reports
// nothing back.
void ZephrixApp::abcButton1Click() {
    RunHandler(errors_, [this] { upload_.updateNow(); });
}

void ZephrixApp::button1Click() {
    RunHandler(errors_, [this] { settings_.save(); });
}

}  // namespace zephrix

#include "sender/app/tolvane_app.h"

#include <limits>
#include <utility>

#include "platform/text.h"
#include "sender/core/defaults.h"
#include "sender/settings/settings_file.h"

namespace tolvane {

std::uint32_t MinutesToInterval(int minutes) {
    if (minutes <= 0) {
        return 0;
    }
    const std::uint64_t ms = static_cast<std::uint64_t>(minutes) * kMinuteMs;
    return ms > std::numeric_limits<std::uint32_t>::max()
               ? std::numeric_limits<std::uint32_t>::max()
               : static_cast<std::uint32_t>(ms);
}

TolvaneApp::TolvaneApp(SenderView& view, Services services)
    : view_(view),
      services_(std::move(services)),
      session_(view, services_.socket, services_.loop, services_.clock, services_.errors),
      repeatTimer_(services_.loop.createTimer()),
      watchTimer_(services_.loop.createTimer()) {
    repeatTimer_->setOnTimeout([this] { onRepeatTick(); });
    watchTimer_->setOnTimeout([this] { onWatchTick(); });
    watchTimer_->setInterval(kWatchIntervalMs);
    watchTimer_->setEnabled(true);
}

void TolvaneApp::loadSettings() {
    RunHandler(services_.errors, [this] {
        loading_ = true;
        loadError_ = nullptr;
        try {
            LoadSettings(view_, services_.protector, kConfigFileName, [this] {
                if (loadError_) {
                    std::rethrow_exception(std::exchange(loadError_, nullptr));
                }
            });
        } catch (...) {
            loading_ = false;
            throw;
        }
        loading_ = false;
        // Only a complete load takes the starting time: otherwise the first tick that finds the
        // report file sends at once.
        if (const auto stamp = services_.lookAtFile(view_.text(Edit::Location))) {
            lastReportWriteTime_ = stamp->writeTime;
        }
    });
}

void TolvaneApp::onShown() {
    RunHandler(services_.errors, [this] {
        view_.focusSendButton();
        // Unlike the change rule, a ticked box with no minutes stops the timer here.
        if (view_.checked(Box::SendEvery) && !view_.text(Edit::Min).empty()) {
            restartRepeatTimer();
        } else {
            repeatTimer_->setEnabled(false);
        }
    });
}

bool TolvaneApp::saveSettings() {
    return RunHandler(services_.errors,
                      [this] { SaveSettings(view_, services_.protector, kConfigFileName); });
}

void TolvaneApp::readReport() {
    RunHandler(services_.errors, [this] { session_.readReport(); });
}

void TolvaneApp::send() {
    RunHandler(services_.errors, [this] { session_.send(); });
}

void TolvaneApp::applyTimerRule() {
    runChangeHandler([this] { timerRule(); });
}

void TolvaneApp::runChangeHandler(const std::function<void()>& handler) {
    if (!loading_) {
        RunHandler(services_.errors, handler);
        return;
    }
    try {
        handler();
    } catch (...) {
        loadError_ = std::current_exception();
    }
}

void TolvaneApp::timerRule() {
    // With the box ticked and the minutes emptied, the timer goes on as it was.
    if (view_.checked(Box::SendEvery) && !view_.text(Edit::Min).empty()) {
        restartRepeatTimer();
    }
    if (!view_.checked(Box::SendEvery)) {
        repeatTimer_->setEnabled(false);
    }
}

void TolvaneApp::restartRepeatTimer() {
    // Stopped first, so that a minutes text that is no whole number leaves the timer stopped;
    // every run restarts the countdown, even for the same minutes.
    repeatTimer_->setEnabled(false);
    repeatTimer_->setInterval(MinutesToInterval(platform::ParseInt(view_.text(Edit::Min))));
    repeatTimer_->setEnabled(true);
}

void TolvaneApp::onRepeatTick() {
    send();
}

void TolvaneApp::onWatchTick() {
    ++watchTicks_;
    RunHandler(services_.errors, [this] {
        const auto stamp = services_.lookAtFile(view_.text(Edit::Location));
        if (!stamp || stamp->writeTime == lastReportWriteTime_) {
            changing_.reset();
            return;
        }
        // A weather program may write its report in steps: a change counts once the time and the
        // size have stayed the same from one tick to the next.
        if (changing_ != stamp) {
            changing_ = stamp;
            return;
        }
        changing_.reset();
        // Stored before the send: a send that fails is not tried again until the file changes.
        lastReportWriteTime_ = stamp->writeTime;
        // The watch keeps track while the box is unticked, so ticking it later sends only for a
        // change that comes after.
        if (view_.checked(Box::FileUpd)) {
            session_.send();
        }
    });
}

}  // namespace tolvane

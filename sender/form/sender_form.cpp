#include "sender/form/sender_form.h"

#include <limits>
#include <utility>

#include "platform/files.h"
#include "platform/text.h"
#include "sender/core/defaults.h"
#include "sender/settings/settings_file.h"

namespace tolvane {

std::uint32_t MinutesToInterval(int minutes) {
    if (minutes <= 0) {
        return 0;
    }
    const std::uint64_t ms = static_cast<std::uint64_t>(minutes) * 60000u;
    return ms > std::numeric_limits<std::uint32_t>::max()
               ? std::numeric_limits<std::uint32_t>::max()
               : static_cast<std::uint32_t>(ms);
}

SenderForm::SenderForm(SenderView& view, Services services)
    : view_(view),
      services_(services),
      session_(view, services.socket, services.loop, services.clock, services.errors),
      timer1_(services.loop.createTimer()),
      timer2_(services.loop.createTimer()) {
    timer1_->setOnTimeout([this] { Timer1Timer(); });
    timer2_->setOnTimeout([this] { Timer2Timer(); });
    timer2_->setInterval(kWatchIntervalMs);
    timer2_->setEnabled(true);
}

void SenderForm::FormCreate() {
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
        if (const auto time = platform::LastWriteTime(view_.text(Edit::Location))) {
            lastReportWriteTime_ = *time;
        }
    });
}

void SenderForm::FormShow() {
    RunHandler(services_.errors, [this] {
        view_.focusSendButton();
        // Unlike the change rule, a ticked box with no minutes stops the timer here.
        if (view_.checked(Box::SendEvery) && !view_.text(Edit::Min).empty()) {
            restartTimer1();
        } else {
            timer1_->setEnabled(false);
        }
    });
}

bool SenderForm::FormClose() {
    return RunHandler(services_.errors,
                      [this] { SaveSettings(view_, services_.protector, kConfigFileName); });
}

void SenderForm::ButtonWXUpdateClick() {
    RunHandler(services_.errors, [this] { session_.ButtonWXUpdateClick(); });
}

void SenderForm::ButtonSendClick() {
    RunHandler(services_.errors, [this] { session_.ButtonSendClick(); });
}

void SenderForm::CheckBoxSendEveryClick() {
    runChangeHandler([this] { timerRule(); });
}

void SenderForm::EditMinChange() {
    runChangeHandler([this] { timerRule(); });
}

void SenderForm::runChangeHandler(const std::function<void()>& handler) {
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

void SenderForm::timerRule() {
    // With the box ticked and the minutes emptied, the timer goes on as it was.
    if (view_.checked(Box::SendEvery) && !view_.text(Edit::Min).empty()) {
        restartTimer1();
    }
    if (!view_.checked(Box::SendEvery)) {
        timer1_->setEnabled(false);
    }
}

void SenderForm::restartTimer1() {
    // Stopped first, so that a minutes text that is no whole number leaves the timer stopped;
    // every run restarts the countdown, even for the same minutes.
    timer1_->setEnabled(false);
    timer1_->setInterval(MinutesToInterval(platform::ParseInt(view_.text(Edit::Min))));
    timer1_->setEnabled(true);
}

void SenderForm::Timer1Timer() {
    RunHandler(services_.errors, [this] { session_.ButtonSendClick(); });
}

void SenderForm::Timer2Timer() {
    ++watchTicks_;
    RunHandler(services_.errors, [this] {
        const auto stamp = platform::LookAtFile(view_.text(Edit::Location));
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
            session_.ButtonSendClick();
        }
    });
}

}  // namespace tolvane

// Messages shown one at a time. A modal message box runs an event loop of its own, and timers and
// socket events keep running inside it; an error they raise then would open a box inside the box,
// and a program left alone with a failing connection would pile boxes up until its stack ran out.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>

namespace platform {

class OneAtATime {
public:
    /// The most messages kept waiting; further ones are dropped until the user catches up.
    static constexpr std::size_t kMostWaiting = 100;

    /// Presents `text` with `present`, or, while a message is being presented, queues it to be
    /// presented after the ones before it. A text equal to the last one waiting is not queued
    /// again, so a failure repeated while nobody is there shows once.
    void show(const std::string& text, const std::function<void(const std::string&)>& present) {
        if (waiting_.size() < kMostWaiting && (waiting_.empty() || waiting_.back() != text)) {
            waiting_.push_back(text);
        }
        if (presenting_) {
            return;
        }
        presenting_ = true;
        while (!waiting_.empty()) {
            const std::string next = waiting_.front();
            try {
                present(next);
            } catch (...) {
                waiting_.pop_front();
                presenting_ = false;
                throw;
            }
            waiting_.pop_front();
        }
        presenting_ = false;
    }

    bool presenting() const { return presenting_; }

private:
    std::deque<std::string> waiting_;
    bool presenting_ = false;
};

}  // namespace platform

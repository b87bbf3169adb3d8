/*
 * Tests OneAtATime, which runs one presenter at a time for error messages. show(text, presenter)
 * calls the presenter. A show that arrives while a presenter is running is queued and presented
 * after the running one returns, so presenters never nest. A repeat of the message just before it
 * is dropped. The number of messages shown from one burst is capped at kMostWaiting.
 * NestingPresenter stands in for a modal box's event loop by calling show from inside present. Its
 * depth counters show whether any call nested.
 */
#include "platform/one_at_a_time.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A presenter that, like a modal box's own event loop, lets more errors arrive while it shows.
struct NestingPresenter {
    // boxes is kept by reference, so every show call from inside present reaches the same instance
    // the test checks.
    explicit NestingPresenter(platform::OneAtATime& b) : boxes(b) {}
    platform::OneAtATime& boxes;
    std::vector<std::string> shown;
    std::vector<std::string> arriveWhileShowing;
    // depth counts present calls that are running at once, and deepest keeps its largest value; a
    // deepest of 1 proves that no present call ran inside another.
    int depth = 0;
    int deepest = 0;

    void present(const std::string& text) {
        ++depth;
        deepest = std::max(deepest, depth);
        shown.push_back(text);
        // The pending list is moved out before any show call. If OneAtATime did nest, the inner
        // present would then find the list empty and would not send the same messages again.
        // clear() follows the move because a moved-from vector is valid but its contents are
        // unspecified.
        auto arriving = std::move(arriveWhileShowing);
        arriveWhileShowing.clear();
        for (const auto& next : arriving) {
            boxes.show(next, [this](const std::string& t) { present(t); });
        }
        --depth;
    }
};

TEST(OneAtATime, ErrorsArrivingWhileOneIsShownWaitTheirTurnWithoutNesting) {
    platform::OneAtATime boxes;
    NestingPresenter p(boxes);
    p.arriveWhileShowing = {"Asynchronous socket error 10061.", "Asynchronous socket error 10061.",
                            "File not found.", "File not found.",
                            "Asynchronous socket error 10060."};
    // Five messages arrive during the first box. The leading repeat of 10061 and the second "File
    // not found." each match the message just before them, so three boxes are shown.
    boxes.show("Asynchronous socket error 10061.", [&](const std::string& t) { p.present(t); });
    EXPECT_EQ(p.deepest, 1);
    // Repeats of the message just before are shown once; distinct ones in their order.
    EXPECT_EQ(p.shown,
              (std::vector<std::string>{"Asynchronous socket error 10061.", "File not found.",
                                        "Asynchronous socket error 10060."}));
    // presenting() is false again once the queue has drained.
    EXPECT_FALSE(boxes.presenting());
}

// One show brings 1000 more while it is presented. Only kMostWaiting boxes appear, and this count
// includes the first, which is still shown first.
TEST(OneAtATime, AnUnattendedFloodIsBounded) {
    platform::OneAtATime boxes;
    NestingPresenter p(boxes);
    for (int i = 0; i < 1000; ++i) {
        p.arriveWhileShowing.push_back("error " + std::to_string(i));
    }
    boxes.show("first", [&](const std::string& t) { p.present(t); });
    EXPECT_EQ(p.deepest, 1);
    EXPECT_EQ(p.shown.size(), platform::OneAtATime::kMostWaiting);
    EXPECT_EQ(p.shown.front(), "first");
}

TEST(OneAtATime, APresenterThatThrowsLeavesItReadyForTheNextMessage) {
    platform::OneAtATime boxes;
    // The presenter's exception leaves show, and the next show still calls its presenter, so the
    // failure leaves no busy state behind.
    EXPECT_THROW(boxes.show("a", [](const std::string&) { throw std::runtime_error("gone"); }),
                 std::runtime_error);
    std::vector<std::string> shown;
    boxes.show("b", [&](const std::string& t) { shown.push_back(t); });
    EXPECT_EQ(shown, std::vector<std::string>{"b"});
}

}  // namespace

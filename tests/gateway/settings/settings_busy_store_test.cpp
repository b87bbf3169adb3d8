// A store that another process keeps busy while Zephrix starts, and a validation key that cannot
// be used at Save: neither may end with blanks or half a save written over good values.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include "settings_fixture.h"
#include "store_database.h"
#include "tests/support/child_process.h"

namespace settingstest {
namespace {

namespace names = zephrix::names;

/// Another process with a write transaction open on the store, until the object ends.
class OtherProcessWriting {
public:
    explicit OtherProcessWriting(const std::string& storeFile)
        : child_([&](const testsupport::ChildAlongside::Report& report) {
              std::unique_ptr<StoreDatabase> db;  // open, with its transaction, until the exit
              try {
                  db = std::make_unique<StoreDatabase>(storeFile);
                  db->exec("BEGIN IMMEDIATE");
                  db->exec("UPDATE store_values SET data = data WHERE name = 'TestWrite'");
              } catch (const std::exception&) {
                  report("f");
                  return;
              }
              report("x");  // holds the transaction until the object ends
          }) {
        if (child_.report() != "x") {
            throw std::runtime_error("the other process could not lock the store");
        }
    }

private:
    testsupport::ChildAlongside child_;
};

/// A window that runs `onInterval` once, right after the load has set the interval.
class HookedView : public FakeMainView {
public:
    using FakeMainView::FakeMainView;
    void setInterval(int minutes) override {
        FakeMainView::setInterval(minutes);
        if (onInterval) {
            const auto run = std::move(onInterval);
            onInterval = nullptr;
            run();
        }
    }
    std::function<void()> onInterval;
};

class SettingsBusyStoreTest : public SettingsFixture {};

TEST_F(SettingsBusyStoreTest, ABusyStoreAtLoadLoadsNoBlanksAndDisablesSave) {
    // Held from the first read of the load, and held from halfway through it, where the values
    // left to read (station, server, port, automatic choice) fall back silently to defaults
    // when they are merely missing.
    for (const bool halfway : {false, true}) {
        SCOPED_TRACE(halfway ? "held from halfway" : "held from the start");
        FakeMainView saved = filledView();
        ASSERT_EQ(save(saved), "");
        const std::string storedBefore = Fields(saved);

        HookedView view;
        view.setStationNames(zephrix::StationNames());
        std::unique_ptr<OtherProcessWriting> other;
        auto store = storeFor(view);
        store->probe();
        ASSERT_TRUE(state_.registryWritable);
        ASSERT_TRUE(view.saveEnabled);
        if (halfway) {
            view.onInterval = [&] {
                other = std::make_unique<OtherProcessWriting>(paths_.storeFile());
            };
        } else {
            other = std::make_unique<OtherProcessWriting>(paths_.storeFile());
        }
        std::string message;
        try {
            store->load();
        } catch (const zephrix::StoreBusy& e) {
            message = e.what();
        }
        other.reset();
        EXPECT_EQ(message, "database is locked");
        EXPECT_FALSE(view.saveEnabled);
        EXPECT_FALSE(state_.registryWritable);
        EXPECT_FALSE(store->firstRun());
        if (halfway) {
            EXPECT_EQ(view.interval, "15");  // what was read before stays
            EXPECT_EQ(view.callsignText, "CW1234");
        }
        // Nothing the load could not read was taken as missing, and the store is as saved.
        FakeMainView reloaded = freshView();
        state_ = {};
        ASSERT_EQ(startUp(reloaded), "");
        EXPECT_EQ(Fields(reloaded), storedBefore);
        EXPECT_TRUE(reloaded.saveEnabled);
    }
}

TEST_F(SettingsBusyStoreTest, AValidationKeyThatCannotBeUsedStopsSaveBeforeTheFirstValue) {
    FakeMainView saved = filledView();
    ASSERT_EQ(save(saved), "");
    const std::string fileBefore = fallback();
    // The key damaged: cut short.
    testsupport::WriteWholeFile(paths_.validationKeyFile(), "short");

    FakeMainView changed = filledView();
    changed.callsignText = "CW9999";
    changed.interval = "20";
    changed.autoStartChecked = true;
    EXPECT_EQ(save(changed),
              "The key file " + paths_.validationKeyFile() + " cannot be used (damaged)");
    EXPECT_EQ(key().readString(names::kCallSign), "CW1234");
    EXPECT_EQ(key().readInteger(names::kInterval), 15);
    EXPECT_FALSE(std::filesystem::exists(paths_.autostartFile()));
    EXPECT_EQ(fallback(), fileBefore);
    EXPECT_EQ(restarts_, 1);  // the first save's restart only
}

}  // namespace
}  // namespace settingstest

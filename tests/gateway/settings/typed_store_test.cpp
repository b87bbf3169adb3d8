/*
 * Tests TypedStore, which keeps a key's typed values in an SQLite database whose store_values and
 * store_keys tables the tests read and change directly through StoreDatabase. Each test works on
 * its own database under a temporary folder. Table-driven cases run one by one: ReadCases against
 * a store that has just been seeded, and UnopenedCases against stores that cannot open, where
 * reads give defaults and writes raise. Outcome turns a raised AppError into text, so every case
 * compares one string. Other tests use the database directly to add triggers, odd values, file
 * modes and a competing writer's lock, which the store's own operations cannot produce.
 */
#include "gateway/settings/typed_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <thread>

#include "platform/errors.h"
#include "platform/text.h"
#include "store_database.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace {

using settingstest::StoreDatabase;
using testsupport::TempFolder;
using zephrix::TypedStore;

// The backslashed key path given to every store here; it is the path that store_keys is expected
// to hold.
constexpr char kKey[] = "Software\\Zephrix";

/// What an operation gave: its result as text, or "error: " and the raised message.
std::string Outcome(const std::function<std::string()>& op) {
    // Only platform::AppError is caught, so any other exception escapes and fails the test instead
    // of becoming an expected message.
    try {
        return op();
    } catch (const platform::AppError& e) {
        return std::string("error: ") + e.what();
    }
}

std::string Text(bool value) {
    return value ? "true" : "false";
}

class TypedStoreTest : public ::testing::Test {
protected:
    // The config/zephrix folders do not exist at first, so the first opening has to create them.
    std::string dbPath() const { return tmp_ / "config/zephrix/registry.db"; }
    TypedStore store() const { return TypedStore(dbPath(), kKey); }

    /// A store holding one value of each kind, and some that only a damaged or foreign store
    /// would hold.
    void seed() {
        TypedStore s = store();
        s.writeString("s", "text");
        s.writeInteger("i", 42);
        s.writeInteger("seven", 7);
        s.writeBool("off", false);
        s.writeReal("r", 12.5);
        // Seven bytes, one short of the eight a real takes up, so readReal rejects this value as
        // the wrong type.
        s.writeBinary("bin7", std::string(7, '\x01'));
        s.writeInteger("big", 0);
        // Sets 4294967296 (2^32) directly, a value wider than 32 bits, so readInteger meets what
        // only a damaged or foreign store would hold.
        StoreDatabase(dbPath()).exec(
            "UPDATE store_values SET data = 4294967296 WHERE name = 'big'");
    }

    TempFolder tmp_{"typed-store"};
};

struct OperationCase {
    const char* op;
    std::function<std::string(TypedStore&)> run;
    const char* expected;
};

std::vector<OperationCase> ReadCases() {
    // A missing string reads as empty, but a missing integer, bool or real raises 'Failed to get
    // data'. A stored value of another type raises 'Invalid data type'.
    return {
        {"readString s", [](TypedStore& s) { return s.readString("s"); }, "text"},
        {"readString missing", [](TypedStore& s) { return s.readString("none"); }, ""},
        {"readString integer", [](TypedStore& s) { return s.readString("i"); },
         "error: Invalid data type for 'i'"},
        {"readString real", [](TypedStore& s) { return s.readString("r"); },
         "error: Invalid data type for 'r'"},
        {"readInteger i", [](TypedStore& s) { return std::to_string(s.readInteger("i")); }, "42"},
        {"readInteger missing", [](TypedStore& s) { return std::to_string(s.readInteger("none")); },
         "error: Failed to get data for 'none'"},
        {"readInteger text", [](TypedStore& s) { return std::to_string(s.readInteger("s")); },
         "error: Invalid data type for 's'"},
        {"readInteger real", [](TypedStore& s) { return std::to_string(s.readInteger("r")); },
         "error: Invalid data type for 'r'"},
        {"readInteger beyond 32 bits",
         [](TypedStore& s) { return std::to_string(s.readInteger("big")); },
         "error: Invalid data type for 'big'"},
        {"readBool non-zero", [](TypedStore& s) { return Text(s.readBool("seven")); }, "true"},
        {"readBool zero", [](TypedStore& s) { return Text(s.readBool("off")); }, "false"},
        {"readBool missing", [](TypedStore& s) { return Text(s.readBool("none")); },
         "error: Failed to get data for 'none'"},
        {"readBool text", [](TypedStore& s) { return Text(s.readBool("s")); },
         "error: Invalid data type for 's'"},
        {"readReal r",
         [](TypedStore& s) { return platform::FormatShortestDecimal(s.readReal("r")); }, "12.5"},
        {"readReal missing",
         [](TypedStore& s) { return platform::FormatShortestDecimal(s.readReal("none")); },
         "error: Failed to get data for 'none'"},
        {"readReal integer",
         [](TypedStore& s) { return platform::FormatShortestDecimal(s.readReal("i")); },
         "error: Invalid data type for 'i'"},
        {"readReal 7 bytes",
         [](TypedStore& s) { return platform::FormatShortestDecimal(s.readReal("bin7")); },
         "error: Invalid data type for 'bin7'"},
        {"readReal text",
         [](TypedStore& s) { return platform::FormatShortestDecimal(s.readReal("s")); },
         "error: Invalid data type for 's'"},
        {"valueExists present", [](TypedStore& s) { return Text(s.valueExists("s")); }, "true"},
        {"valueExists missing", [](TypedStore& s) { return Text(s.valueExists("none")); }, "false"},
        {"deleteValue then exists",
         [](TypedStore& s) {
             s.deleteValue("s");
             return Text(s.valueExists("s"));
         },
         "false"},
        {"deleteValue missing",
         [](TypedStore& s) {
             s.deleteValue("none");
             return std::string("done");
         },
         "done"},
        {"a write replaces the type",
         [](TypedStore& s) {
             // A write of another type replaces the old value, so the name now reads only as text.
             s.writeString("i", "now text");
             return s.readString("i") + "|" +
                    Outcome([&] { return std::to_string(s.readInteger("i")); });
         },
         "now text|error: Invalid data type for 'i'"},
    };
}

TEST_F(TypedStoreTest, OperationsOnAStoreThatOpens) {
    for (const auto& c : ReadCases()) {
        SCOPED_TRACE(c.op);
        // Each case starts again from a freshly seeded database, because deletion and retyping
        // cases change what later cases would read.
        std::filesystem::remove_all(tmp_ / "config");
        seed();
        TypedStore s = store();
        EXPECT_EQ(Outcome([&] { return c.run(s); }), c.expected);
    }
}

std::vector<OperationCase> UnopenedCases() {
    // A store that does not open reads as defaults: empty text, -1 for integers and reals, and
    // false. Deletion is skipped without error, and every write raises 'Error: Value not Created'.
    return {
        {"readString", [](TypedStore& s) { return s.readString("s"); }, ""},
        {"readInteger", [](TypedStore& s) { return std::to_string(s.readInteger("i")); }, "-1"},
        {"readBool", [](TypedStore& s) { return Text(s.readBool("seven")); }, "false"},
        {"readReal", [](TypedStore& s) { return platform::FormatShortestDecimal(s.readReal("r")); },
         "-1"},
        {"valueExists", [](TypedStore& s) { return Text(s.valueExists("s")); }, "false"},
        {"deleteValue",
         [](TypedStore& s) {
             s.deleteValue("s");
             return std::string("done");
         },
         "done"},
        {"writeString",
         [](TypedStore& s) {
             s.writeString("s", "x");
             return std::string("written");
         },
         "error: Error: Value not Created"},
        {"writeInteger",
         [](TypedStore& s) {
             s.writeInteger("i", 1);
             return std::string("written");
         },
         "error: Error: Value not Created"},
        {"writeBool",
         [](TypedStore& s) {
             s.writeBool("b", true);
             return std::string("written");
         },
         "error: Error: Value not Created"},
        {"writeReal",
         [](TypedStore& s) {
             s.writeReal("r", 1.5);
             return std::string("written");
         },
         "error: Error: Value not Created"},
    };
}

TEST_F(TypedStoreTest, OperationsOnAStoreThatCannotBeOpened) {
    // A file where the store's folder should be: nothing can be created there.
    testsupport::WriteWholeFile(tmp_ / "blocked", "");
    // This path runs through the plain file 'blocked', so the folders under it can never be
    // created.
    TypedStore blocked(tmp_ / "blocked/zephrix/registry.db", kKey);
    // Bytes that are no database at all.
    std::filesystem::create_directories(tmp_ / "garbage");
    testsupport::WriteWholeFile(tmp_ / "garbage/registry.db", std::string(4096, 'x'));
    TypedStore garbage(tmp_ / "garbage/registry.db", kKey);
    for (TypedStore* s : {&blocked, &garbage}) {
        for (const auto& c : UnopenedCases()) {
            SCOPED_TRACE(s->databasePath() + ": " + c.op);
            EXPECT_EQ(Outcome([&] { return c.run(*s); }), c.expected);
        }
    }
    // The failed opening leaves the foreign bytes as they were; the store does not write over a
    // file it cannot read as a database.
    EXPECT_EQ(testsupport::ReadWholeFile(tmp_ / "garbage/registry.db"), std::string(4096, 'x'));
}

TEST_F(TypedStoreTest, AStoreTheUserCannotWriteDoesNotOpenEvenForReading) {
    seed();
    // With mode 0444 the file can be read but not written. The store still does not open, so an
    // unprivileged user gets exactly the unopened defaults and errors. Root ignores file modes,
    // which is why the check runs unprivileged.
    ASSERT_EQ(::chmod(dbPath().c_str(), 0444), 0);
    std::string expected;
    for (const auto& c : UnopenedCases()) {
        expected += std::string(c.op) + "=" + c.expected + "\n";
    }
    const auto result = testsupport::RunUnprivileged([&] {
        std::string out;
        TypedStore s = store();
        for (const auto& c : UnopenedCases()) {
            out += std::string(c.op) + "=" + Outcome([&] { return c.run(s); }) + "\n";
        }
        return out;
    });
    ASSERT_EQ(result.code, 0) << result.output;
    EXPECT_EQ(result.output, expected);
    // Restoring write permission shows that the seeded value survived the refused opening.
    ASSERT_EQ(::chmod(dbPath().c_str(), 0644), 0);
    EXPECT_EQ(store().readString("s"), "text");
}

TEST_F(TypedStoreTest, AWriteTheDatabaseRefusesFailsToSetData) {
    seed();
    // The file may be written, its folder may not: the rollback journal cannot be made.
    ASSERT_EQ(::chmod(dbPath().c_str(), 0666), 0);
    // The store still opens and reads 'text', so the error comes from the write itself and the old
    // value stays.
    ASSERT_EQ(::chmod((tmp_ / "config/zephrix").c_str(), 0555), 0);
    const auto result = testsupport::RunUnprivileged([&] {
        TypedStore s = store();
        return Outcome([&] {
                   s.writeString("s", "changed");
                   return std::string("written");
               }) +
               "|" + Outcome([&] { return s.readString("s"); });
    });
    ASSERT_EQ(result.code, 0) << result.output;
    EXPECT_EQ(result.output, "error: Failed to set data for 's'|text");
    EXPECT_EQ(store().readString("s"), "text");
}

TEST_F(TypedStoreTest, AValueMissingAfterItsWriteIsNotCreated) {
    seed();
    // The trigger deletes the row as soon as it is inserted. The insert succeeds, but the check
    // that follows finds no value and raises.
    StoreDatabase(dbPath()).exec(
        "CREATE TRIGGER swallow AFTER INSERT ON store_values WHEN NEW.name = 'lost' "
        "BEGIN DELETE FROM store_values WHERE name = 'lost'; END");
    EXPECT_EQ(Outcome([&] {
                  store().writeString("lost", "x");
                  return std::string("written");
              }),
              "error: Error: Value not Created");
}

TEST_F(TypedStoreTest, ValuesKeepTheirTypeAndEveryByte) {
    TypedStore s = store();
    // A byte with the high bit set, an embedded NUL and a CR LF pair; storing the text as a C
    // string would cut it off at the NUL.
    const std::string eightBit = std::string("caf\xE9 ", 5) + std::string("a\0b", 3) + "\r\n";
    s.writeString("text", eightBit);
    s.writeString("empty", "");
    s.writeInteger("min", std::numeric_limits<std::int32_t>::min());
    s.writeInteger("max", std::numeric_limits<std::int32_t>::max());
    s.writeBool("yes", true);
    s.writeReal("seconds", 59.999);
    s.writeReal("tiny", 1e-300);
    s.writeReal("negative", -0.0);

    TypedStore again = store();
    EXPECT_EQ(again.readString("text"), eightBit);
    EXPECT_EQ(again.readString("empty"), "");
    EXPECT_TRUE(again.valueExists("empty"));
    EXPECT_EQ(again.readInteger("min"), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(again.readInteger("max"), std::numeric_limits<std::int32_t>::max());
    EXPECT_TRUE(again.readBool("yes"));
    // Bools and integers read into each other: true reads as 1, and seven reads as true.
    EXPECT_EQ(again.readInteger("yes"), 1);
    EXPECT_EQ(again.readReal("seconds"), 59.999);
    EXPECT_EQ(again.readReal("tiny"), 1e-300);
    // -0.0 compares equal to 0.0, so only signbit shows that the sign came back.
    EXPECT_TRUE(std::signbit(again.readReal("negative")));
    // The real is stored as the 8 bytes of a little-endian IEEE 754 double.
    s.writeReal("half", 12.5);
    // 12.5 is 0x4029000000000000 as a double. Stored low byte first, that is six zero bytes
    // followed by 0x29 and 0x40.
    EXPECT_EQ(StoreDatabase(dbPath()).column("SELECT data FROM store_values WHERE name = 'half'"),
              std::vector<std::string>{std::string("\0\0\0\0\0\0\x29\x40", 8)});
}

TEST_F(TypedStoreTest, NamesAndValuesNeverBecomeSql) {
    TypedStore s = store();
    // Quotes, semicolons and comment markers in a name, a value or the key come back literally,
    // and the other row survives.
    const std::string name = "x'); DROP TABLE store_values; --";
    const std::string value = "'; DELETE FROM store_keys; --";
    s.writeString(name, value);
    s.writeString("other", "kept");
    EXPECT_EQ(s.readString(name), value);
    EXPECT_EQ(s.readString("other"), "kept");
    TypedStore oddKey(dbPath(), "Software\\It's");
    oddKey.writeInteger("n", 3);
    EXPECT_EQ(oddKey.readInteger("n"), 3);
}

TEST_F(TypedStoreTest, OpeningCreatesTheStoreAndTheKeyButDeletingCreatesNothing) {
    // Deleting from a store that does not exist yet neither creates its file nor raises.
    store().deleteValue("anything");
    EXPECT_FALSE(std::filesystem::exists(dbPath()));

    // Reading opens the store, which creates the file and the key's row, with no values under it.
    EXPECT_EQ(store().readString("anything"), "");
    ASSERT_TRUE(std::filesystem::exists(dbPath()));
    EXPECT_EQ(StoreDatabase(dbPath()).keys(), std::vector<std::string>{kKey});
    EXPECT_TRUE(StoreDatabase(dbPath()).names(kKey).empty());

    // Another key of the same store is created on its first opening and shares nothing.
    TypedStore other(dbPath(), "Software\\Other");
    store().writeString("v", "zephrix");
    // Deleting under the other key adds no row to store_keys. Only valueExists, which opens the
    // key, creates that row.
    other.deleteValue("v");
    EXPECT_EQ(StoreDatabase(dbPath()).keys(), std::vector<std::string>{kKey});
    EXPECT_FALSE(other.valueExists("v"));
    // keys() sorts by path, so 'Software\\Other' comes before 'Software\\Zephrix' because 'O'
    // sorts before 'Z'.
    EXPECT_EQ(StoreDatabase(dbPath()).keys(), (std::vector<std::string>{"Software\\Other", kKey}));
    EXPECT_EQ(store().readString("v"), "zephrix");
}

TEST_F(TypedStoreTest, AnOperationWaitsForAnotherWritersTransaction) {
    store().writeString("v", "first");
    std::atomic<bool> locked{false};
    std::atomic<bool> released{false};
    std::thread other([&] {
        StoreDatabase db(dbPath());
        // BEGIN IMMEDIATE takes the write lock at once, and the thread holds it for 300 ms before
        // it commits.
        db.exec("BEGIN IMMEDIATE");
        db.exec("UPDATE store_values SET data = 'other' WHERE name = 'v'");
        locked = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        released = true;
        db.exec("COMMIT");
    });
    while (!locked) {
        std::this_thread::yield();
    }
    // Without a busy timeout this would fail at once with the writer still holding the lock.
    EXPECT_NO_THROW(store().writeString("v", "second"));
    // released is already true when the write returns, which shows the write waited for the commit
    // instead of failing.
    EXPECT_TRUE(released);
    other.join();
    // The waiting write lands after the other writer's commit, so its value is the one left.
    EXPECT_EQ(store().readString("v"), "second");
}

}  // namespace

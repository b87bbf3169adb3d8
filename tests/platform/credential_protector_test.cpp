/*
 * Tests CredentialProtector, which turns a secret into a stored text marked as protected and back
 * again, using a key file at a path it is given. Protect creates that file on first use, with an
 * owner-only or world-readable mode. Reveal never throws in these tests: a value without the
 * protected mark passes through unchanged, and anything that cannot be opened gives an empty
 * string. Protect and checkKey throw AppError with a message naming the key file. Cases that could
 * hang, or that need a tiny file system, run in a child process under a watchdog or a small tmpfs
 * mount.
 */
#include "platform/credential_protector.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <functional>

#include <filesystem>
#include <fstream>

#include "platform/errors.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::CredentialProtector;

class CredentialProtectorTest : public ::testing::Test {
protected:
    testsupport::TempFolder folder_{"protector-test"};
    // Declared after folder_, so the folder already exists when its path is read here.
    const std::string dir_ = folder_.path();
};

TEST_F(CredentialProtectorTest, RoundTripWithoutCommaOrLineBreakAndNoPlainText) {
    CredentialProtector p(dir_ + "/key", CredentialProtector::KeyAccess::OwnerOnly);
    // Includes an empty secret, "-1", and one with a comma and a CR/LF.
    for (const std::string secret : {"12345", "-1", "", "with,comma\r\nand line"}) {
        const std::string stored = p.protect(secret);
        EXPECT_TRUE(CredentialProtector::isProtected(stored));
        // The stored text never contains a comma, CR or LF, even when the secret does.
        EXPECT_EQ(stored.find_first_of(",\r\n"), std::string::npos) << stored;
        // An empty string is found at position 0 of any text, and a two-character one can turn up
        // by chance, so these two are not searched for.
        if (!secret.empty() && secret != "-1") {
            EXPECT_EQ(stored.find(secret), std::string::npos);
        }
        EXPECT_EQ(p.reveal(stored), secret);
    }
    // The same secret gives a different stored text each time.
    EXPECT_NE(p.protect("12345"), p.protect("12345"));  // a fresh nonce every time
}

TEST_F(CredentialProtectorTest, KeyFileModes) {
    CredentialProtector owner(dir_ + "/owner.key", CredentialProtector::KeyAccess::OwnerOnly);
    CredentialProtector all(dir_ + "/all.key", CredentialProtector::KeyAccess::AllLocalUsers);
    owner.protect("x");
    all.protect("x");
    struct stat st {};
    ASSERT_EQ(::stat((dir_ + "/owner.key").c_str(), &st), 0);
    // Masking with 0777 drops the file-type bits, leaving only the permission bits.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((dir_ + "/all.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(CredentialProtectorTest, PlainOlderValuesPassAndUnopenableOnesBecomeEmpty) {
    CredentialProtector p(dir_ + "/key", CredentialProtector::KeyAccess::OwnerOnly);
    // Values without the protected mark are returned as they are.
    EXPECT_EQ(p.reveal("-1"), "-1");
    EXPECT_EQ(p.reveal("12345"), "12345");
    const std::string stored = p.protect("24680");
    // Another machine's key.
    CredentialProtector other(dir_ + "/other", CredentialProtector::KeyAccess::OwnerOnly);
    // Protecting once creates this protector's own, different key.
    other.protect("y");
    EXPECT_EQ(other.reveal(stored), "");
    // No key at all, and damaged texts.
    CredentialProtector none(dir_ + "/absent", CredentialProtector::KeyAccess::OwnerOnly);
    EXPECT_EQ(none.reveal(stored), "");
    std::string damaged = stored;
    // Flips the third-from-last character between 'A' and 'B', so it changes whatever it held.
    damaged[damaged.size() - 3] = damaged[damaged.size() - 3] == 'A' ? 'B' : 'A';
    EXPECT_EQ(p.reveal(damaged), "");
    EXPECT_EQ(p.reveal("sbx1:"), "");
    EXPECT_EQ(p.reveal("sbx1:!!!"), "");
}

TEST_F(CredentialProtectorTest, AKeyThatCannotBeCreatedIsAnError) {
    // The key's parent folder does not exist, so creating the key fails and protect throws.
    CredentialProtector p(dir_ + "/no/such/folder/key", CredentialProtector::KeyAccess::OwnerOnly);
    EXPECT_ANY_THROW(p.protect("x"));
}

TEST_F(CredentialProtectorTest, SomethingThatIsNoKeyIsNamedAndNeverWaitedFor) {
    // What can stand under the key's name. None of them may block, none is taken as a key or
    // replaced, protecting names the file, and a protected text opens as empty.
    CredentialProtector good(dir_ + "/good", CredentialProtector::KeyAccess::OwnerOnly);
    const std::string stored = good.protect("24680");
    const std::string key = dir_ + "/key";
    const struct {
        const char* what;
        std::function<void()> make;
        const char* problem;
    } cases[] = {
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(key.c_str(), 0600), 0); }, "not a regular file"},
        {"empty file", [&] { std::ofstream{key}; }, "damaged"},
        {"short file", [&] { std::ofstream(key) << "0123456789"; }, "damaged"},
        {"long file", [&] { std::ofstream(key) << std::string(33, 'k'); }, "damaged"},
        {"device", [&] { fs::create_symlink("/dev/zero", key); }, "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears whatever the previous case left under the key's name.
        fs::remove(key);
        c.make();
        // Runs in a child process under a watchdog, so a blocking open, such as on a FIFO with no
        // writer, shows up as a nonzero code instead of hanging the test program.
        const auto result = testsupport::RunWithWatchdog([&] {
            CredentialProtector p(key, CredentialProtector::KeyAccess::OwnerOnly);
            // The brackets make an empty result visible as "[]".
            std::string out = "[" + p.reveal(stored) + "]";
            try {
                p.checkKey();
                out += " checked";
            } catch (const platform::AppError& e) {
                out += std::string(" ") + e.what();
            }
            try {
                p.protect("x");
                out += " protected";
            } catch (const platform::AppError& e) {
                out += std::string(" ") + e.what();
            }
            return out;
        });
        ASSERT_EQ(result.code, 0) << "hung or crashed: " << result.output;
        const std::string message = "The key file " + key + " cannot be used (" + c.problem + ")";
        // Reveal gives empty, and checkKey and protect both throw the same message. Neither of
        // them accepted the file or replaced it with a new key.
        EXPECT_EQ(result.output, "[] " + message + " " + message);
    }
}

TEST_F(CredentialProtectorTest, AFullDiskCreatesNoKeyAndLeavesNothingBehind) {
    const std::string folder = dir_ + "/small";
    fs::create_directories(folder);
    // Mounting a 4096-byte tmpfs may need privileges this machine lacks; a failed setup is
    // reported as kSetupFailed and the test is skipped.
    const auto result = testsupport::RunInChild(
        [&] {
            std::string failed = testsupport::MountSmallTmpfs(folder, 4096);
            if (failed.empty()) {
                // The filler takes all 4096 bytes, so writing a key cannot succeed.
                std::ofstream(folder + "/filler") << std::string(4096, 'f');
            }
            return failed;
        },
        [&] {
            CredentialProtector p(folder + "/key", CredentialProtector::KeyAccess::OwnerOnly);
            std::string out;
            try {
                p.protect("x");
                out = "protected";
            } catch (const platform::AppError& e) {
                out = e.what();
            }
            // Lists the folder after the attempt: only the filler may remain, with no partial key
            // or temporary file.
            for (const auto& entry : fs::directory_iterator(folder)) {
                out += " " + entry.path().filename().string();
            }
            return out;
        });
    if (result.code == testsupport::ChildResult::kSetupFailed) {
        GTEST_SKIP() << "no small file system here: " << result.output;
    }
    ASSERT_EQ(result.code, 0) << result.output;
    EXPECT_EQ(result.output, "Disk full filler");
}

}  // namespace

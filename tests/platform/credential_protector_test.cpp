#include "platform/credential_protector.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using platform::CredentialProtector;

class CredentialProtectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/protector-test-XXXXXX";
        dir_ = ::mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string dir_;
};

TEST_F(CredentialProtectorTest, RoundTripWithoutCommaOrLineBreakAndNoPlainText) {
    CredentialProtector p(dir_ + "/key", CredentialProtector::KeyAccess::OwnerOnly);
    for (const std::string secret : {"12345", "-1", "", "with,comma\r\nand line"}) {
        const std::string stored = p.protect(secret);
        EXPECT_TRUE(CredentialProtector::isProtected(stored));
        EXPECT_EQ(stored.find_first_of(",\r\n"), std::string::npos) << stored;
        if (!secret.empty() && secret != "-1") {
            EXPECT_EQ(stored.find(secret), std::string::npos);
        }
        EXPECT_EQ(p.reveal(stored), secret);
    }
    EXPECT_NE(p.protect("12345"), p.protect("12345"));  // a fresh nonce every time
}

TEST_F(CredentialProtectorTest, KeyFileModes) {
    CredentialProtector owner(dir_ + "/owner.key", CredentialProtector::KeyAccess::OwnerOnly);
    CredentialProtector all(dir_ + "/all.key", CredentialProtector::KeyAccess::AllLocalUsers);
    owner.protect("x");
    all.protect("x");
    struct stat st {};
    ASSERT_EQ(::stat((dir_ + "/owner.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((dir_ + "/all.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(CredentialProtectorTest, PlainOlderValuesPassAndUnopenableOnesBecomeEmpty) {
    CredentialProtector p(dir_ + "/key", CredentialProtector::KeyAccess::OwnerOnly);
    EXPECT_EQ(p.reveal("-1"), "-1");
    EXPECT_EQ(p.reveal("12345"), "12345");
    const std::string stored = p.protect("24680");
    // Another machine's key.
    CredentialProtector other(dir_ + "/other", CredentialProtector::KeyAccess::OwnerOnly);
    other.protect("y");
    EXPECT_EQ(other.reveal(stored), "");
    // No key at all, and damaged texts.
    CredentialProtector none(dir_ + "/absent", CredentialProtector::KeyAccess::OwnerOnly);
    EXPECT_EQ(none.reveal(stored), "");
    std::string damaged = stored;
    damaged[damaged.size() - 3] = damaged[damaged.size() - 3] == 'A' ? 'B' : 'A';
    EXPECT_EQ(p.reveal(damaged), "");
    EXPECT_EQ(p.reveal("sbx1:"), "");
    EXPECT_EQ(p.reveal("sbx1:!!!"), "");
}

TEST_F(CredentialProtectorTest, AKeyThatCannotBeCreatedIsAnError) {
    CredentialProtector p(dir_ + "/no/such/folder/key", CredentialProtector::KeyAccess::OwnerOnly);
    EXPECT_ANY_THROW(p.protect("x"));
}

}  // namespace

// A disk that is full when a file is rewritten: the old file stays whole, the error is the file
// error for a full disk, and no temporary file is left beside it. Each row mounts a small file
// system in a child, fills it and saves. (Zephrix's fallback file and the credential keys have
// the same test next to their other save failures.)
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/credential_protector.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "sender/settings/settings_file.h"
#include "tests/support/child_process.h"
#include "tests/support/plain_sender_view.h"
#include "tests/support/temp_folder.h"

namespace {

TEST(FullDisk, ARewrittenFileStaysWholeAndNoTemporaryFileIsLeft) {
    testsupport::TempFolder tmp("full-disk");
    const std::string folder = tmp / "disk";
    const std::string keyFile = tmp / "credentials.key";  // on the roomy disk
    const struct {
        const char* file;
        std::string name;
        std::function<void(const std::string& path)> rewrite;
    } rows[] = {
        {"Tolvane's config.txt", "config.txt",
         [&](const std::string& path) {
             const platform::CredentialProtector protector(
                 keyFile, platform::CredentialProtector::KeyAccess::OwnerOnly);
             testsupport::PlainSenderView view;
             view.texts[tolvane::Edit::Server] = "new value";
             tolvane::SaveSettings(view, protector, path);
         }},
    };
    const std::string old = "the old content, whole\n";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        std::filesystem::create_directories(folder);
        const std::string path = folder + "/" + row.name;
        const auto result = testsupport::RunInChild(
            [&] {
                std::string failed = testsupport::MountSmallTmpfs(folder, 8192);
                if (failed.empty()) {
                    testsupport::WriteWholeFile(path, old);
                    testsupport::WriteWholeFile(folder + "/filler", std::string(4096, 'f'));
                    struct statvfs fs {};
                    if (::statvfs(folder.c_str(), &fs) != 0 || fs.f_bavail != 0) {
                        failed = "the small file system is not full";
                    }
                }
                return failed;
            },
            [&] {
                std::string out;
                try {
                    row.rewrite(path);
                    out = "rewritten";
                } catch (const platform::AppError& e) {
                    out = e.what();
                }
                out += "|" + testsupport::ReadWholeFile(path) + "|";
                for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                    out += " " + entry.path().filename().string();
                }
                return out;
            });
        if (result.code == testsupport::ChildResult::kSetupFailed) {
            GTEST_SKIP() << "no small file system here: " << result.output;
        }
        ASSERT_EQ(result.code, 0) << result.output;
        // Directory order is the file system's; both names are there and nothing else.
        const bool ordered = result.output == "Disk full|" + old + "| " + row.name + " filler";
        const bool reversed = result.output == "Disk full|" + old + "| filler " + row.name;
        EXPECT_TRUE(ordered || reversed) << result.output;
    }
}

}  // namespace

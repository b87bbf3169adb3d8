/*
 * Checks ReadReport, which copies the report to wxreport2.txt in the report's folder and takes the
 * first two lines from that copy, and ReportCopyPath, which names that copy. Each test builds
 * files in a temporary folder and starts from a RuntimeState whose currentPacket holds a known
 * earlier packet. It then checks the outcome, the lines, the uploadBusy flag, and whether that
 * earlier packet was kept or emptied. Permission cases run ReadReport in a child process as an
 * unprivileged user, and pack the outcome and the two flags into one number with Summary.
 */
#include "gateway/report/report_intake.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using zephrix::IntakeOutcome;
using zephrix::ReadReport;

class ReportIntakeTest : public ::testing::Test {
protected:
    // A known packet lets each test see whether ReadReport kept it or emptied it.
    void SetUp() override { state_.currentPacket = "previous packet\r\n"; }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    // Binary mode keeps CR, LF, 0x1A and other bytes exactly as the test gives them.
    void put(const std::string& name, const std::string& bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    std::string contents(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

    // Open to other users: some cases run as an unprivileged user in a child process.
    testsupport::TempFolder folder_{"report-intake"};
    // Declared after folder_, so folder_ already exists when its path is taken.
    const std::string dir_ = folder_.path();
    zephrix::RuntimeState state_;
};

TEST_F(ReportIntakeTest, ReadsTheFirstTwoLinesOfAFreshCopy) {
    const std::string report = "Dec 14 2008 09:35\r\n180/005h45b10132\r\nthird line\r\n";
    put("wxreport.txt", report);
    // The longer stale copy must be replaced whole, with no old bytes left at its end.
    put("wxreport2.txt", "an older and much longer copy of an earlier report\r\n");

    const auto result = ReadReport(state_, path("wxreport.txt"));

    EXPECT_EQ(result.outcome, IntakeOutcome::Read);
    EXPECT_EQ(result.line1, "Dec 14 2008 09:35");
    EXPECT_EQ(result.line2, "180/005h45b10132");
    // A read sets the run busy and empties the packet before any new one is built.
    EXPECT_TRUE(state_.uploadBusy);
    EXPECT_EQ(state_.currentPacket, "");
    EXPECT_EQ(contents("wxreport2.txt"), report);
    EXPECT_EQ(contents("wxreport.txt"), report);
}

// While a run is busy, nothing is read, copied or cleared, even when the report is new.
TEST_F(ReportIntakeTest, ABusyRunDoesNothingEvenWhenTheReportChanged) {
    put("wxreport.txt", "new report\r\n");
    put("wxreport2.txt", "old copy\r\n");
    state_.uploadBusy = true;

    const auto result = ReadReport(state_, path("wxreport.txt"));

    EXPECT_EQ(result.outcome, IntakeOutcome::NotRun);
    EXPECT_TRUE(state_.uploadBusy);
    EXPECT_EQ(state_.currentPacket, "previous packet\r\n");
    EXPECT_EQ(contents("wxreport2.txt"), "old copy\r\n");
}

TEST_F(ReportIntakeTest, NoFileAtThePathIsNotRun) {
    fs::create_directory(path("folder"));
    put("plain.txt", "x");
    // An empty path, a missing file, folders with and without a slash, and a path through a plain
    // file: none of these is a file.
    for (const std::string& report :
         {std::string(), path("missing.txt"), path("folder"), path("folder/"), dir_ + "/",
          path("plain.txt/wxreport.txt")}) {
        const auto result = ReadReport(state_, report);
        EXPECT_EQ(result.outcome, IntakeOutcome::NotRun) << report;
        EXPECT_FALSE(state_.uploadBusy) << report;
        EXPECT_EQ(state_.currentPacket, "previous packet\r\n") << report;
    }
    // No copy may be made for any of them, not even inside the folder that was named.
    EXPECT_FALSE(fs::exists(path("wxreport2.txt")));
    EXPECT_FALSE(fs::exists(path("folder/wxreport2.txt")));
}

// The copy cannot be written because a folder has its name, so the busy flag is cleared and the
// packet is kept.
TEST_F(ReportIntakeTest, AFailedCopyEndsTheRunAndKeepsThePacket) {
    put("wxreport.txt", "report\r\n");
    fs::create_directory(path("wxreport2.txt"));  // a folder where the copy should go

    const auto result = ReadReport(state_, path("wxreport.txt"));

    EXPECT_EQ(result.outcome, IntakeOutcome::Failed);
    EXPECT_FALSE(state_.uploadBusy);
    EXPECT_EQ(state_.currentPacket, "previous packet\r\n");
}

TEST_F(ReportIntakeTest, AReportNamedLikeItsCopyIsNotDestroyed) {
    // The copy would be the report itself: the copy fails rather than empty the report.
    put("wxreport2.txt", "report\r\nline two\r\n");
    const auto result = ReadReport(state_, path("wxreport2.txt"));
    EXPECT_EQ(result.outcome, IntakeOutcome::Failed);
    EXPECT_FALSE(state_.uploadBusy);
    EXPECT_EQ(contents("wxreport2.txt"), "report\r\nline two\r\n");
}

// The copy keeps everything up to and including the last "/"; with no "/" it is a bare name.
TEST_F(ReportIntakeTest, CopyPathIsInTheReportsFolder) {
    struct Case {
        const char* report;
        const char* copy;
    } cases[] = {
        {"/vws/data/wxreport.txt", "/vws/data/wxreport2.txt"},
        {"wxreport.txt", "wxreport2.txt"},
        {"/wxreport.txt", "/wxreport2.txt"},
        {"data/wx", "data/wxreport2.txt"},
        {"/vws//wxreport.txt", "/vws//wxreport2.txt"},
        {"c:\\vws\\data\\wxreport.txt", "wxreport2.txt"},  // "\" is part of a name here
        {"", "wxreport2.txt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zephrix::ReportCopyPath(c.report), c.copy) << c.report;
    }
}

TEST_F(ReportIntakeTest, ABareFileNameIsCopiedInTheCurrentFolder) {
    put("wxreport.txt", "one\r\ntwo\r\n");
    // The current folder is restored before the checks, so a failing check does not leave later
    // tests in the temporary folder.
    const fs::path before = fs::current_path();
    fs::current_path(dir_);
    const auto result = ReadReport(state_, "wxreport.txt");
    fs::current_path(before);

    EXPECT_EQ(result.outcome, IntakeOutcome::Read);
    EXPECT_EQ(contents("wxreport2.txt"), "one\r\ntwo\r\n");
}

TEST_F(ReportIntakeTest, AnyReportContentIsRead) {
    // 512 bytes that run through 0 to 255 twice.
    std::string binary;
    for (int i = 0; i < 512; ++i) {
        binary.push_back(static_cast<char>(i % 256));
    }
    struct Case {
        const char* name;
        std::string bytes;
        std::string line1, line2;
    } cases[] = {
        {"empty", "", "", ""},
        {"one line", "Dec 14 2008 09:35", "Dec 14 2008 09:35", ""},
        {"one line with CR LF", "Dec 14 2008 09:35\r\n", "Dec 14 2008 09:35", ""},
        {"LF only", "Dec 14 2008 09:35\n180/005h45b10132\n",
         "Dec 14 2008 09:35\n180/005h45b10132\n", ""},
        {"CR only", "one\rtwo\rthree", "one", "two"},
        {"end-of-file mark", "one\r\ntw\x1ao\r\n", "one", "tw"},
        // Bytes 0 to 12 (LF among them), then the CR; line 2 runs up to 0x1A, which ends the file.
        {"binary", binary, binary.substr(0, 13), binary.substr(14, 12)},
    };
    for (const auto& c : cases) {
        // A fresh state for each case, so a busy flag set by one case does not stop the next.
        zephrix::RuntimeState state;
        put("wxreport.txt", c.bytes);
        const auto result = ReadReport(state, path("wxreport.txt"));
        EXPECT_EQ(result.outcome, IntakeOutcome::Read) << c.name;
        EXPECT_EQ(result.line1, c.line1) << c.name;
        EXPECT_EQ(result.line2, c.line2) << c.name;
        EXPECT_TRUE(state.uploadBusy) << c.name;
    }
}

// Runs `body` in a child process as an unprivileged user (root ignores file permissions) and
// gives back what it returned, or -1 when the child could not run it.
int RunUnprivileged(const std::function<int()>& body) {
    // The child's result travels back as text; a non-zero exit code gives -1, which no Summary
    // value equals.
    const auto result = testsupport::RunUnprivileged([&] { return std::to_string(body()); });
    return result.code == 0 ? std::stoi(result.output) : -1;
}

// What a child can hand back in its exit status: the outcome, UploadBusy, CurrentPacket kept.
int Summary(IntakeOutcome outcome, const zephrix::RuntimeState& state) {
    // The outcome times 4, plus 2 when busy, plus 1 when the earlier packet is still there; the
    // two low bits hold the flags and the rest holds the outcome.
    return static_cast<int>(outcome) * 4 + (state.uploadBusy ? 2 : 0) +
           (state.currentPacket == "previous packet\r\n" ? 1 : 0);
}

// Lets the unprivileged user write `name` but not read it, as a copy left by someone else can be.
void MakeWriteOnlyForNobody(const std::string& file) {
    // Only root can change the owner; without root, the file already belongs to the user running
    // the test.
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        ASSERT_EQ(::chown(file.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    // Mode 0200 lets the owner write the file but not read it.
    ASSERT_EQ(::chmod(file.c_str(), 0200), 0);
}

TEST_F(ReportIntakeTest, AnUnreadableReportFailsAtTheCopy) {
    // The same path a report takes that vanishes between the existence test and the copy: the
    // copy cannot open it.
    put("wxreport.txt", "report\r\n");
    // With mode 0, the unprivileged child cannot open the report to copy it.
    ASSERT_EQ(::chmod(path("wxreport.txt").c_str(), 0), 0);
    const std::string report = path("wxreport.txt");
    const int summary = RunUnprivileged([&] {
        // The child works on a copy that holds the known earlier packet.
        zephrix::RuntimeState state = state_;
        const auto result = ReadReport(state, report);
        return Summary(result.outcome, state);
    });
    EXPECT_EQ(summary, Summary(IntakeOutcome::Failed, state_)) << "busy clear, packet kept";
}

TEST_F(ReportIntakeTest, AnUnreadableCopyFailsAtTheReadAndEmptiesThePacket) {
    put("wxreport.txt", "report\r\n");
    put("wxreport2.txt", "");
    MakeWriteOnlyForNobody(path("wxreport2.txt"));
    const std::string report = path("wxreport.txt");
    const int summary = RunUnprivileged([&] {
        zephrix::RuntimeState state = state_;
        const auto result = ReadReport(state, report);
        return Summary(result.outcome, state);
    });
    // A default state has the busy flag clear and no earlier packet, so its Summary lacks the kept
    // bit.
    zephrix::RuntimeState expected;
    EXPECT_EQ(summary, Summary(IntakeOutcome::Failed, expected)) << "busy clear, packet empty";
    ::chmod(path("wxreport2.txt").c_str(), 0644);
    EXPECT_EQ(contents("wxreport2.txt"), "report\r\n") << "the copy itself was made";
}

}  // namespace

#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/errors.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    void put(const std::string& name, const std::string& bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    testsupport::TempFolder folder_{"files-test"};
    const std::string dir_ = folder_.path();
};

std::pair<std::string, std::string> FirstTwo(const std::string& file, platform::LineEnds ends) {
    platform::TextReader reader(file, ends);
    std::string a = reader.readLine();
    std::string b = reader.readLine();
    return {a, b};
}

TEST_F(FilesTest, LineEndRulesOfBothReaders) {
    using platform::LineEnds;
    struct Case {
        std::string bytes;
        std::string crFirst, crSecond;  // CR-ending reader
        std::string lfFirst, lfSecond;  // LF-ending reader
    } cases[] = {
        {"one\r\ntwo\r\nthree", "one", "two", "one", "two"},
        {"one\ntwo\n", "one\ntwo\n", "", "one", "two"},
        {"one\rtwo\r", "one", "two", "onetwo", ""},
        {"", "", "", "", ""},
        {"only", "only", "", "only", ""},
        {"a\032b\r\nc", "a", "", "a", ""},
        {"a\r\n\032b", "a", "", "a", ""},
        {"\r\n\r\n", "", "", "", ""},
        {std::string("a\0b\r\nc", 6), std::string("a\0b", 3), "c", std::string("a\0b", 3), "c"},
    };
    for (const auto& c : cases) {
        put("r.txt", c.bytes);
        EXPECT_EQ(FirstTwo(path("r.txt"), LineEnds::CarriageReturn),
                  std::make_pair(c.crFirst, c.crSecond));
        EXPECT_EQ(FirstTwo(path("r.txt"), LineEnds::LineFeed),
                  std::make_pair(c.lfFirst, c.lfSecond));
    }
}

TEST_F(FilesTest, LongLinesAreReadWhole) {
    const std::string line(300000, 'x');
    put("long.txt", line + "\r\nsecond");
    EXPECT_EQ(FirstTwo(path("long.txt"), platform::LineEnds::CarriageReturn),
              std::make_pair(line, std::string("second")));
}

TEST_F(FilesTest, ErrorsCarryTheUserTexts) {
    try {
        platform::TextReader reader(path("missing.txt"), platform::LineEnds::LineFeed);
        FAIL();
    } catch (const platform::FileError& e) {
        EXPECT_EQ(e.code(), 2);
        EXPECT_STREQ(e.what(), "File not found");
    }
    try {
        platform::TextWriter writer(path("no/such/folder.txt"));
        FAIL();
    } catch (const platform::FileError& e) {
        EXPECT_STREQ(e.what(), "File not found");
    }
    // A folder where a file is expected cannot be read as one.
    fs::create_directory(path("folder"));
    EXPECT_THROW(platform::TextReader(path("folder"), platform::LineEnds::LineFeed),
                 platform::FileError);
    EXPECT_EQ(platform::FileErrorText(101), "Disk full");
    EXPECT_EQ(platform::FileErrorText(5), "File access denied");
    EXPECT_EQ(platform::FileErrorText(32), "I/O error 32");
}

TEST_F(FilesTest, AFullDiskKeepsTheOldFileWhole) {
    // A one-page file system whose page holds the old file: the new text cannot be written, the
    // old file stays as it was and no half-written file is left beside it.
    const std::string folder = path("small");
    fs::create_directory(folder);
    const auto result = testsupport::RunInChild(
        [&] {
            std::string failed = testsupport::MountSmallTmpfs(folder, 8192);
            if (failed.empty()) {
                testsupport::WriteWholeFile(folder + "/filler", std::string(4096, 'f'));
                testsupport::WriteWholeFile(folder + "/config.txt", "old line");
            }
            return failed;
        },
        [&] {
            std::string outcome;
            for (const std::string step : {"flush", "close"}) {
                try {
                    platform::TextWriter writer(folder + "/config.txt");
                    writer.write(std::string(step == "flush" ? 20000 : 3000, 'n'));
                    if (step == "flush") {
                        writer.flush();
                    }
                    writer.close();
                    outcome += step + ": written|";
                } catch (const platform::FileError& e) {
                    outcome += step + ": " + e.what() + "|";
                }
            }
            std::string names;
            for (const auto& entry : fs::directory_iterator(folder)) {
                names += entry.path().filename().string() + " ";
            }
            return outcome + testsupport::ReadWholeFile(folder + "/config.txt") + "|" + names;
        });
    if (result.code == testsupport::ChildResult::kSetupFailed) {
        GTEST_SKIP() << "no small file system here: " << result.output;
    }
    ASSERT_EQ(result.code, 0) << result.output;
    EXPECT_EQ(result.output.rfind("flush: Disk full|close: Disk full|old line|", 0), 0u)
        << result.output;
    EXPECT_EQ(result.output.find(".tmp"), std::string::npos) << result.output;
}

TEST_F(FilesTest, ReplacingAFileKeepsItWholeUntilTheNewOneIs) {
    put("c.txt", "old");
    ASSERT_EQ(::chmod(path("c.txt").c_str(), 0664), 0);
    fs::create_symlink(path("c.txt"), path("link.txt"));
    {
        platform::TextWriter writer(path("link.txt"));
        writer.write("new");
        writer.flush();
        EXPECT_EQ(testsupport::ReadWholeFile(path("c.txt")), "old");
        writer.close();
    }
    EXPECT_EQ(testsupport::ReadWholeFile(path("c.txt")), "new");
    EXPECT_TRUE(fs::is_symlink(path("link.txt")));  // the link still names the file
    struct stat st {};
    ASSERT_EQ(::stat(path("c.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0664u);

    {  // a writer dropped before close (an error on the way) leaves the old file
        platform::TextWriter writer(path("c.txt"));
        writer.write("half");
        writer.flush();
    }
    EXPECT_EQ(testsupport::ReadWholeFile(path("c.txt")), "new");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_)) {
        ++files;
    }
    EXPECT_EQ(files, 2u);  // c.txt and the link: no temporary file left behind
}

TEST_F(FilesTest, AReadOnlyFileIsNotReplacedBehindItsOwnersBack) {
    put("ro.txt", "keep");
    ASSERT_EQ(::chmod(path("ro.txt").c_str(), 0444), 0);
    const auto result = testsupport::RunUnprivileged([&] {
        try {
            platform::TextWriter writer(path("ro.txt"));
            writer.write("x");
            writer.close();
            return std::string("written");
        } catch (const platform::FileError& e) {
            return std::string(e.what());
        }
    });
    ASSERT_EQ(result.code, 0) << result.output;
    EXPECT_EQ(result.output, "File access denied");
    EXPECT_EQ(testsupport::ReadWholeFile(path("ro.txt")), "keep");
}

TEST_F(FilesTest, SpecialFilesAreRefusedWithoutWaiting) {
    // Nobody ever writes to the FIFO: an open that waits for a writer would hang the test.
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0666), 0);
    put("plain.txt", "text");
    const std::string fifo = path("fifo");
    for (const std::string& special : {fifo, std::string("/dev/null")}) {
        EXPECT_THROW(platform::TextReader(special, platform::LineEnds::LineFeed),
                     platform::FileError)
            << special;
        EXPECT_THROW(platform::CopyFileReplacing(special, path("copy.txt")), platform::FileError)
            << special;
        EXPECT_FALSE(fs::exists(path("copy.txt")));
    }
    // Nor is anything written into one, nor a FIFO replaced by a file.
    EXPECT_THROW(platform::CopyFileReplacing(path("plain.txt"), fifo), platform::FileError);
    EXPECT_THROW(platform::TextWriter{fifo}, platform::FileError);
    EXPECT_TRUE(fs::is_fifo(fifo));
    try {
        platform::TextReader reader(fifo, platform::LineEnds::CarriageReturn);
        ADD_FAILURE() << "a FIFO was opened for reading";
    } catch (const platform::FileError& e) {
        EXPECT_STREQ(e.what(), "File access denied");
    }
}

TEST_F(FilesTest, ExistsCopyAndWriteTime) {
    EXPECT_FALSE(platform::FileExists(""));
    EXPECT_FALSE(platform::FileExists(dir_));  // a folder is no file
    put("a.txt", "hello");
    EXPECT_TRUE(platform::FileExists(path("a.txt")));
    put("b.txt", "a much longer older copy");
    platform::CopyFileReplacing(path("a.txt"), path("b.txt"));
    EXPECT_EQ(testsupport::ReadWholeFile(path("b.txt")), "hello");
    EXPECT_THROW(platform::CopyFileReplacing(path("none.txt"), path("c.txt")), platform::FileError);
    EXPECT_THROW(platform::CopyFileReplacing(dir_, path("c.txt")), platform::FileError);
    EXPECT_TRUE(platform::LookAtFile(path("a.txt")).has_value());
    EXPECT_FALSE(platform::LookAtFile(path("none.txt")).has_value());
}

// On a 32-bit machine without 64-bit file offsets and times, stat() refuses both files.
TEST_F(FilesTest, FilesPastTwoGibibytesAndTimesPast2038) {
    const std::string big = path("big.txt");
    put("big.txt", "");
    fs::resize_file(big, std::uintmax_t{3} << 30);  // sparse: takes no room on the disk
    EXPECT_TRUE(platform::FileExists(big));
    EXPECT_TRUE(platform::LookAtFile(big).has_value());

    put("late.txt", "x");
    const std::int64_t seconds = 2208988800;  // 2040-01-01 00:00:00 UTC
    const timespec times[2] = {{static_cast<time_t>(seconds), 5},
                               {static_cast<time_t>(seconds), 5}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path("late.txt").c_str(), times, 0), 0);
    const auto late = platform::LookAtFile(path("late.txt"));
    ASSERT_TRUE(late.has_value());
    EXPECT_EQ(late->writeTime, seconds * 1000000000 + 5);
}

TEST_F(FilesTest, CopyingAFileOntoItselfKeepsIt) {
    put("a.txt", "precious");
    fs::create_symlink(path("a.txt"), path("link.txt"));
    fs::create_hard_link(path("a.txt"), path("hard.txt"));
    for (const char* to : {"a.txt", "link.txt", "hard.txt"}) {
        EXPECT_THROW(platform::CopyFileReplacing(path("a.txt"), path(to)), platform::FileError)
            << to;
    }
    EXPECT_EQ(testsupport::ReadWholeFile(path("a.txt")), "precious");
}

TEST_F(FilesTest, CrLfSplitAcrossTheReadBufferIsOneLineEnd) {
    // The reader fills 64 KiB at a time; a CR at the end of one fill and its LF at the start of
    // the next must still be one line end, and 0x1A there must still end the file.
    const std::string first(65535, 'x');
    put("split.txt", first + "\r\nsecond\r\nthird");
    EXPECT_EQ(FirstTwo(path("split.txt"), platform::LineEnds::CarriageReturn),
              std::make_pair(first, std::string("second")));
    EXPECT_EQ(FirstTwo(path("split.txt"), platform::LineEnds::LineFeed),
              std::make_pair(first, std::string("second")));
    put("mark.txt", first + "\r\032second");
    EXPECT_EQ(FirstTwo(path("mark.txt"), platform::LineEnds::CarriageReturn),
              std::make_pair(first, std::string()));
}

TEST_F(FilesTest, ALoneLfIsTextWhereverItFallsForTheCrReader) {
    // The first byte of the file and the first byte of a new 64 KiB fill take another path through
    // the reader than bytes in the middle of a fill; the rule is the same for all of them.
    const std::string block(65536, 'x');
    struct Case {
        std::string bytes, first, second;
    } cases[] = {
        {"\nline\r\nnext", "\nline", "next"},
        {"\n\r\nnext", "\n", "next"},
        {block + "\nrest\r\nnext", block + "\nrest", "next"},
        {block.substr(1) + "\r\n\nsecond\r\n", block.substr(1), "\nsecond"},
    };
    for (const auto& c : cases) {
        put("lf.txt", c.bytes);
        EXPECT_EQ(FirstTwo(path("lf.txt"), platform::LineEnds::CarriageReturn),
                  std::make_pair(c.first, c.second))
            << c.bytes.size();
    }
}

}  // namespace

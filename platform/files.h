// File operations that fail with FileError (the user-facing texts), and the two text-line
// readers the programs use.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace platform {

/// True when a file (not a folder) exists at `path`. An empty path is no file.
bool FileExists(const std::string& path);

/// Copies `from` to `to`, overwriting an existing file in place. Only a regular file is copied,
/// and only onto a regular file or a new one; no open waits. Raises FileError on any failure.
void CopyFileReplacing(const std::string& from, const std::string& to);

/// What one look at a file tells of it: its last-write time in nanoseconds since the epoch and
/// its size in bytes.
struct FileStamp {
    std::int64_t writeTime = 0;
    std::int64_t size = 0;
    bool operator==(const FileStamp&) const = default;
};

/// The file's write time and size from one look; nullopt when there is no regular file.
std::optional<FileStamp> LookAtFile(const std::string& path);

/// How a reader ends its lines.
enum class LineEnds {
    /// CR ends a line and a LF right after it belongs to the line end; a lone LF stays in the text.
    CarriageReturn,
    /// LF or CR LF end a line; a CR not followed by LF is dropped.
    LineFeed,
};

/// Reads a text file line by line, byte for byte. The character 0x1A ends the file. Reading past
/// the last line gives empty texts, not an error. Lines of any length are read whole.
class TextReader {
public:
    /// Opens `path` for reading; raises FileError when it cannot or when it is not a regular
    /// file. The open never waits (a FIFO without a writer is refused).
    TextReader(const std::string& path, LineEnds ends);
    ~TextReader();
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    /// The next line, without its line end. Raises FileError on a read failure.
    std::string readLine();
    /// True once the end of the file (or 0x1A) has been reached and no text is left.
    bool atEnd();
    /// Closes the file; raises FileError when closing fails. Closing twice does nothing.
    void close();

private:
    int next();  // next byte, or -1 at the end
    int peek();
    bool fill();

    int fd_ = -1;
    LineEnds ends_;
    char buffer_[65536];
    std::size_t pos_ = 0;
    std::size_t size_ = 0;
    bool ended_ = false;
};

struct ReplacementFile;

/// Writes a file anew: the text goes to a new file in the same folder, which close() renames over
/// the old one, so the old file stays whole until the new one is complete. Every failure raises
/// FileError at the call where it happens (the constructor, flush or close) and leaves the old
/// file as it was; a writer destroyed without close() discards what it wrote. A target that is
/// not a regular file (a folder, FIFO or device) is refused.
class TextWriter {
public:
    explicit TextWriter(const std::string& path);
    ~TextWriter();
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    void write(const std::string& text);
    /// Hands everything written so far to the system.
    void flush();
    /// Makes the new file durable and puts it in the old one's place.
    void close();

private:
    std::unique_ptr<ReplacementFile> file_;
    std::string pending_;
};

/// The folder that holds the running program, with a trailing "/".
std::string ProgramFolder();

/// The full path of the running program.
std::string ProgramPath();

}  // namespace platform

// The entry that starts the program at logon: an XDG autostart desktop file in the machine-wide
// configuration folder, standing in for the "Run" key value.
#pragma once

#include <string>

namespace zephrix {

class AutostartEntry {
public:
    /// `entryPath` is the desktop file; `programPath` the command it starts.
    AutostartEntry(std::string entryPath, std::string programPath);

    bool exists() const;
    /// Writes the entry (and its folder when missing); raises platform::FileError on failure.
    void create() const;
    /// Removes the entry; nothing happens when there is none. Raises platform::FileError when it
    /// is there and cannot be removed.
    void remove() const;

    const std::string& entryPath() const { return entryPath_; }

    /// The desktop file's Exec value that runs `programPath` with no arguments, quoted and escaped
    /// by the Desktop Entry rules so that no character of the path can change the command.
    static std::string ExecValue(const std::string& programPath);

private:
    std::string entryPath_;
    std::string programPath_;
};

}  // namespace zephrix

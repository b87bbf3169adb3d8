// The entry that starts the program at logon for every user: an XDG autostart desktop file,
// standing in for the "Run" key value. Switched on and off by the Hidden key rather than created
// and deleted, so that a file the system's autostart folder holds for a group can be switched by
// the group's members, who may not create or delete files in that folder.
#pragma once

#include <string>

namespace zephrix {

class AutostartEntry {
public:
    /// `entryPath` is the desktop file; `programPath` the command it starts.
    AutostartEntry(std::string entryPath, std::string programPath);

    /// True when the entry is there and switched on.
    bool exists() const;
    /// Writes the entry switched on (and its folder when missing); raises platform::FileError on
    /// failure.
    void create() const;
    /// Switches the entry off; nothing happens when there is none. Raises platform::FileError
    /// when it is there and cannot be written.
    void remove() const;

    const std::string& entryPath() const { return entryPath_; }

    /// The desktop file's Exec value that runs `programPath` with no arguments, quoted and escaped
    /// by the Desktop Entry rules so that no character of the path can change the command.
    static std::string ExecValue(const std::string& programPath);
    /// The whole entry for `programPath`, switched on or off. Its TryExec names the program, so
    /// an entry whose program has been removed starts nothing.
    static std::string Text(const std::string& programPath, bool enabled);

private:
    void write(bool enabled) const;

    std::string entryPath_;
    std::string programPath_;
};

}  // namespace zephrix

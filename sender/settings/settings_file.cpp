/*
 * Saves and loads the settings as 18 lines whose meaning comes only from their position in kLines.
 * Texts go as they stand, check boxes as "true" or "false", and the two secrets pass through the
 * credential protector. Saving gathers every value before the file is opened; loading reads the
 * lines in the same order and applies each one to the view at once.
 */
#include "sender/settings/settings_file.h"

#include <array>
#include <vector>

#include "platform/files.h"
#include "platform/user_config_folder.h"

namespace tolvane {
namespace {

// Kind decides which member counts: edit for Text and Secret, box for Flag; the other holds a
// filler value.
struct SettingsLine {
    enum class Kind { Text, Flag, Secret };
    Kind kind;
    Edit edit;  // for Text and Secret
    Box box;    // for Flag
};

// The filler Box::SendEvery or Edit::Location only completes the struct; the switch on kind never
// reads it.
constexpr SettingsLine Text(Edit e) {
    return {SettingsLine::Kind::Text, e, Box::SendEvery};
}
constexpr SettingsLine Secret(Edit e) {
    return {SettingsLine::Kind::Secret, e, Box::SendEvery};
}
constexpr SettingsLine Flag(Box b) {
    return {SettingsLine::Kind::Flag, Edit::Location, b};
}

// A line's meaning comes only from its position.
constexpr std::array<SettingsLine, 18> kLines = {
    Text(Edit::Location),     // 1
    Flag(Box::SendEvery),     // 2
    Text(Edit::Min),          // 3
    Flag(Box::FileUpd),       // 4
    Text(Edit::Lat),          // 5
    Text(Edit::Lng),          // 6
    Text(Edit::Comment),      // 7
    Text(Edit::Server),       // 8
    Text(Edit::Port),         // 9
    Text(Edit::APRSUser),     // 10
    Secret(Edit::APRSPass),   // 11
    Text(Edit::StName),       // 12
    Flag(Box::Proxy),         // 13
    Text(Edit::ProxyServer),  // 14
    Text(Edit::ProxyPort),    // 15
    Flag(Box::Auth),          // 16
    Text(Edit::User),         // 17
    Secret(Edit::Pass),       // 18
};

constexpr char kTrue[] = "true";
constexpr char kFalse[] = "false";
constexpr char kLineEnd[] = "\r\n";

// Returns the folder part of a path, or empty for a bare name or a file straight under the root:
// "/k" gives "" and "a/b/k" gives "a/b".
std::string ParentFolder(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

}  // namespace

void SaveSettings(const SenderView& view, const platform::CredentialProtector& protector,
                  const std::string& path) {
    std::vector<std::string> values;
    values.reserve(kLines.size());
    bool keyFolderReady = false;
    for (const SettingsLine& line : kLines) {
        switch (line.kind) {
            case SettingsLine::Kind::Text:
                values.push_back(view.text(line.edit));
                break;
            case SettingsLine::Kind::Flag:
                values.push_back(view.checked(line.box) ? kTrue : kFalse);
                break;
            case SettingsLine::Kind::Secret:
                // The key file's folder is made at most once per save, and only once a secret line
                // is reached, before the protector is first called.
                if (!keyFolderReady) {
                    if (const std::string folder = ParentFolder(protector.keyFile());
                        !folder.empty()) {
                        platform::MakePrivateFolders(folder);
                    }
                    keyFolderReady = true;
                }
                values.push_back(protector.protect(view.text(line.edit)));
                break;
        }
    }
    // Writing starts only after every value is gathered, so a throw from the view or the protector
    // never opens the settings file.
    platform::TextWriter writer(path);
    for (const std::string& value : values) {
        writer.write(value);
        writer.write(kLineEnd);
    }
    writer.close();
}

void LoadSettings(SenderView& view, const platform::CredentialProtector& protector,
                  const std::string& path, const std::function<void()>& afterEachLine) {
    platform::TextReader reader(path, platform::LineEnds::LineFeed);
    for (const SettingsLine& line : kLines) {
        const std::string value = reader.readLine();
        switch (line.kind) {
            case SettingsLine::Kind::Text:
                view.setText(line.edit, value);
                break;
            case SettingsLine::Kind::Flag:
                // Only the exact text "true" ticks a box; any other value, empty included, clears
                // it.
                view.setChecked(line.box, value == kTrue);
                break;
            case SettingsLine::Kind::Secret:
                view.setText(line.edit, protector.reveal(value));
                break;
        }
        // Runs after each line is applied to the view, 18 times per load; an empty function is
        // skipped.
        if (afterEachLine) {
            afterEachLine();
        }
    }
    reader.close();
}

// The key lives under the config folder, apart from the data folder that MenuFolder uses.
std::string DefaultKeyFile() {
    return platform::UserConfigFolder() + "/tolvane/credentials.key";
}

}  // namespace tolvane

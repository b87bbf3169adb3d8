#include "gateway/settings/settings_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "gateway/core/addresses.h"
#include "gateway/settings/field_cursor.h"
#include "gateway/settings/setting_names.h"
#include "gateway/settings/settings_table.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text.h"

namespace zephrix {
namespace {

using platform::AppError;

/// LastSentPacket in the settings key while it can be written, in memory otherwise. Asks at every
/// call, because the probe decides after the store has been made.
class SettingsLastPacketStore : public LastPacketStore {
public:
    SettingsLastPacketStore(RuntimeState& state, TypedStore& key)
        : state_(state), key_(key), memory_(state) {}

    std::string read() override {
        if (!state_.registryWritable) {
            return memory_.read();
        }
        try {
            return key_.readString(names::kAprsPacket);
        } catch (const AppError&) {
            return {};  // a failed read only makes the next packet count as new
        }
    }

    void write(const std::string& packet) override {
        if (!state_.registryWritable) {
            memory_.write(packet);
            return;
        }
        key_.writeString(names::kAprsPacket, packet);
    }

private:
    RuntimeState& state_;
    TypedStore& key_;
    MemoryLastPacketStore memory_;
};

/// What `read` gives, or `fallback` when it raises: for the values a load may find missing or
/// mistyped without a message. A busy store is neither, and goes on to the caller.
template <typename Read, typename T>
T OrDefault(Read&& read, T fallback) {
    try {
        return read();
    } catch (const StoreBusy&) {
        throw;
    } catch (const AppError&) {
        return fallback;
    }
}

/// A typed text as a box takes it: the boxes take no control characters, and a value stored
/// before they were refused (a pasted line break above all) loads without them.
std::string Typed(const std::string& stored) {
    return platform::WithoutControls(stored);
}

/// The environment variable that points every place of the settings at one folder.
constexpr char kStateFolderOverride[] = "ZEPHRIX_STATE_DIR";

/// Lets the other members of a group write a file this user made in the group's shared folder
/// (one with the set-group-ID bit, as the installed state folder is): a session's umask would
/// leave it to its maker alone. Elsewhere, and for other users' files, nothing changes.
void ShareWithFolderGroup(const std::string& path) {
    struct stat folder {};
    struct stat file {};
    const std::string parent = path.substr(0, path.rfind('/'));
    if (::stat(parent.c_str(), &folder) != 0 || (folder.st_mode & S_ISGID) == 0 ||
        ::stat(path.c_str(), &file) != 0 || file.st_uid != ::geteuid()) {
        return;
    }
    if ((file.st_mode & 0060) != 0060) {
        ::chmod(path.c_str(), (file.st_mode & 07777) | 0060);
    }
}

/// Takes the next field of the file when `parse` finds a number in it, and hands the number to
/// `apply`; false, taking nothing, when it holds none.
template <typename Parse, typename Apply>
bool TakeNumber(FieldCursor& cursor, Parse&& parse, Apply&& apply) {
    const auto value = parse(cursor.next());
    if (!value) {
        return false;
    }
    cursor.take();
    apply(*value);
    return true;
}

std::string YesNo(bool value) {
    return value ? "Y" : "N";
}

}  // namespace

std::string SettingsPaths::OverrideFolder(const char* value) {
    std::string folder = value == nullptr ? std::string() : std::string(value);
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    // A relative folder would move with the current folder: no place for machine-wide settings.
    return !folder.empty() && folder.front() == '/' ? folder : std::string();
}

SettingsPaths SettingsPaths::ForThisProgram() {
#if GATEWAY_STATE_DIR_OVERRIDE
    const std::string ownFolder = OverrideFolder(std::getenv(kStateFolderOverride));
    if (!ownFolder.empty()) {
        return InFolder(ownFolder, platform::ProgramPath());
    }
#endif
    SettingsPaths paths;
    paths.stateFolder = GATEWAY_STATE_DIR;
    paths.autostartFolder = GATEWAY_AUTOSTART_DIR;
    paths.programPath = platform::ProgramPath();
    return paths;
}

SettingsPaths SettingsPaths::InFolder(const std::string& folder, std::string programPath) {
    SettingsPaths paths;
    paths.stateFolder = folder;
    paths.autostartFolder = folder + "/" + names::kAutostartFolder;
    paths.programPath = std::move(programPath);
    return paths;
}

std::string SettingsPaths::storeFile() const {
    return stateFolder + "/" + names::kStoreFile;
}

std::string SettingsPaths::validationKeyFile() const {
    return stateFolder + "/" + names::kValidationKeyFile;
}

std::string SettingsPaths::autostartFile() const {
    return autostartFolder + "/" + names::kAutostartFile;
}

std::string SettingsPaths::fallbackFile() const {
    return stateFolder + "/" + names::kFallbackFile;
}

SettingsStore::SettingsStore(RuntimeState& state, MainView& view, SettingsPaths paths,
                             std::function<void()> restartSchedule)
    : state_(state),
      view_(view),
      paths_(std::move(paths)),
      restartSchedule_(std::move(restartSchedule)),
      key_(paths_.storeFile(), names::kSettingsKey),
      autostart_(paths_.autostartFile(), paths_.programPath),
      protector_(paths_.validationKeyFile(),
                 platform::CredentialProtector::KeyAccess::AllLocalUsers),
      lastPacket_(std::make_unique<SettingsLastPacketStore>(state_, key_)) {}

SettingsStore::~SettingsStore() = default;

LastPacketStore& SettingsStore::lastPacket() {
    return *lastPacket_;
}

void SettingsStore::probe() {
    // Writing the text the value already holds changes no byte of the database, and SQLite then
    // commits without ever making its journal: a store whose folder refuses the journal would
    // pass, and every later save and LastSentPacket write would fail. So the probe writes a text
    // that differs from the usual one first and then the usual one again. The two differ, so at
    // least one of them is a real change, whatever an interrupted earlier probe left, and both
    // must be committed.
    state_.registryWritable = true;
    try {
        key_.writeString(names::kTestWrite, std::string(names::kTestWriteText) + " probe");
        key_.writeString(names::kTestWrite, names::kTestWriteText);
        ShareWithFolderGroup(paths_.storeFile());
    } catch (const AppError&) {
        state_.registryWritable = false;
    }
    view_.setSaveEnabled(state_.registryWritable);
}

void SettingsStore::load() {
    firstRun_ = false;
    if (!state_.registryWritable) {
        loadFromFile();
        return;
    }
    try {
        loadFromKey();
    } catch (const StoreBusy&) {
        // The values not read yet stand at their start values; a save would write those over
        // the stored ones. The store counts as not writable for the rest of this run.
        state_.registryWritable = false;
        view_.setSaveEnabled(false);
        throw;
    }
}

void SettingsStore::loadFromKey() {
    if (!key_.valueExists(names::kCallSign)) {
        firstRun_ = true;
        return;  // first run: every control keeps its start value
    }
    for (const SettingRow& row : kSettingRows) {
        if (row.loadedFirst) {
            loadFromKey(row);
        }
    }
    for (const SettingRow& row : kSettingRows) {
        if (!row.loadedFirst) {
            loadFromKey(row);
        }
    }
}

void SettingsStore::loadFromKey(const SettingRow& row) {
    const SettingControl& control = row.control;
    // The value `read` gives; for a row that falls back, `fallback` where it raises.
    const auto readOr = [&row](auto&& read, auto fallback) {
        return row.unreadable == WhenUnreadable::Fallback ? OrDefault(read, fallback) : read();
    };
    switch (row.type) {
        case SettingType::Text:
            control.setText(view_, Typed(readOr([&] { return key_.readString(row.storedName); },
                                                std::string())));
            break;
        case SettingType::Protected:
            control.setText(view_, Typed(protector_.reveal(key_.readString(row.storedName))));
            break;
        case SettingType::Integer:
            control.setInteger(view_, key_.readInteger(row.storedName));
            break;
        case SettingType::Seconds:
            loadSeconds(control.axis, row.storedName, row.olderHundredths);
            break;
        case SettingType::Station:
            if (const auto station = readOr(
                    [&] { return std::optional<std::string>(key_.readString(row.storedName)); },
                    std::optional<std::string>())) {
                // Every equal item selects itself in turn, so the last one wins.
                const auto items = view_.stationItems();
                for (std::size_t i = 0; i < items.size(); ++i) {
                    if (items[i] == *station) {
                        view_.setStationIndex(static_cast<int>(i));
                    }
                }
            }
            break;
        case SettingType::Flag:
            control.setFlag(
                view_, readOr([&] { return key_.readBool(row.storedName); }, row.flagFallback));
            break;
        case SettingType::AutostartEntry:
            control.setFlag(view_, autostart_.exists());
            break;
    }
}

void SettingsStore::loadSeconds(Axis axis, const char* seconds, const char* hundredths) {
    if (const auto real = OrDefault([&] { return std::optional<double>(key_.readReal(seconds)); },
                                    std::optional<double>())) {
        view_.setSeconds(axis, *real);
        return;
    }
    // The older layout: whole seconds, with the hundredths in a second value. A failure of the
    // whole seconds ends the load; missing hundredths leave the whole seconds.
    view_.setSeconds(axis, key_.readInteger(seconds));
    if (const auto extra =
            OrDefault([&] { return std::optional<int>(key_.readInteger(hundredths)); },
                      std::optional<int>())) {
        view_.setSeconds(axis, StoredSeconds(view_.secondsText(axis)) + *extra / 100.0);
    }
}

void SettingsStore::loadFromFile() {
    platform::TextReader reader(paths_.fallbackFile(), platform::LineEnds::CarriageReturn);
    FieldCursor cursor(reader.readLine());
    for (std::size_t i = 0; i < kSettingRows.size(); ++i) {
        // A number field that is empty or no number ends the reading there, without a message.
        if (!loadField(kSettingRows[i], cursor, i + 1 == kSettingRows.size())) {
            break;
        }
    }
    reader.close();
}

bool SettingsStore::loadField(const SettingRow& row, FieldCursor& cursor, bool last) {
    if (row.fileFieldTrimmedBefore) {
        cursor.trim();
    }
    // The last field is the rest of the line; every other ends at the next ",".
    const auto take = [&cursor, last] {
        if (last) {
            return cursor.rest();
        }
        return cursor.takeField();
    };
    const SettingControl& control = row.control;
    switch (row.type) {
        case SettingType::Text:
            control.setText(view_, Typed(take()));
            return true;
        case SettingType::Protected:
            control.setText(view_, Typed(protector_.reveal(take())));
            return true;
        case SettingType::Integer:
            return TakeNumber(cursor, platform::TryParseInt,
                              [&](int value) { control.setInteger(view_, value); });
        case SettingType::Seconds:
            return TakeNumber(cursor, platform::TryParseDecimal,
                              [&](double value) { view_.setSeconds(control.axis, value); });
        case SettingType::Station: {
            // The field is there only when a station was selected at saving. Some station names
            // hold a ",", so a name is recognised by the text it starts, not by the text before
            // the next ",".
            const auto items = view_.stationItems();
            int station = -1;
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (cursor.startsWithField(items[i]) &&
                    (station < 0 ||
                     items[i].size() > items[static_cast<std::size_t>(station)].size())) {
                    station = static_cast<int>(i);
                }
            }
            view_.setStationIndex(station);
            if (station >= 0) {
                cursor.takePrefix(items[static_cast<std::size_t>(station)]);
            }
            return true;
        }
        case SettingType::Flag:
        case SettingType::AutostartEntry:
            control.setFlag(view_, take() == "Y");
            return true;
    }
    return true;
}

void SettingsStore::save() {
    refuseUnstorableValues();
    // A key file that cannot be used stops the save before the first value is written.
    protector_.checkKey();
    writeKey();
    view_.setDataPageCaption(std::string(addresses::kDataPagePrefix) + view_.callsign());
    writeAutostart();
    writeFile();
    if (restartSchedule_) {
        restartSchedule_();
    }
}

void SettingsStore::refuseUnstorableValues() const {
    // The file is one line of fields separated by ",", and the login line and the packet are
    // lines of their own: a typed value holding a line break or another control character would
    // end the file's line early or split what goes to the server, and one holding a "," would
    // shift every later field when the file is read back. The station names that hold a "," are
    // recognised whole when reading, so only typed texts are refused; the validation is stored
    // protected, which holds no ",".
    const struct {
        std::string value;
        const char* what;
        bool commaAllowed;
    } typed[] = {
        {view_.fileLocation(), "report file location", false},
        {view_.callsign(), "callsign", false},
        {view_.validation(), "validation", true},
        {view_.serverName(), "server name", false},
        {view_.serverPort(), "server port", false},
    };
    for (const auto& field : typed) {
        if (platform::HasControl(field.value)) {
            throw AppError(std::string("The ") + field.what +
                           " cannot contain a line break or other control character");
        }
        if (!field.commaAllowed && field.value.find(',') != std::string::npos) {
            throw AppError(std::string("The ") + field.what + " cannot contain a comma");
        }
    }
}

void SettingsStore::writeKey() {
    for (const SettingRow& row : kSettingRows) {
        const SettingControl& control = row.control;
        switch (row.type) {
            case SettingType::Text:
                key_.writeString(row.storedName, control.text(view_));
                break;
            case SettingType::Protected:
                key_.writeString(row.storedName, protector_.protect(control.text(view_)));
                break;
            case SettingType::Integer:
                key_.writeInteger(row.storedName, control.integer(view_));
                break;
            case SettingType::Seconds:
                key_.writeReal(row.storedName, StoredSeconds(view_.secondsText(control.axis)));
                break;
            case SettingType::Station:
                if (view_.stationIndex() >= 0) {
                    key_.writeString(row.storedName, view_.stationText());
                }
                break;
            case SettingType::Flag:
                key_.writeBool(row.storedName, control.flag(view_));
                break;
            case SettingType::AutostartEntry:
                break;  // written by writeAutostart()
        }
    }
}

void SettingsStore::writeAutostart() {
    if (view_.autoStart()) {
        autostart_.create();
    } else if (autostart_.exists()) {
        autostart_.remove();
    }
}

void SettingsStore::writeFile() {
    using platform::Trim;
    std::vector<std::string> fields;
    for (const SettingRow& row : kSettingRows) {
        const SettingControl& control = row.control;
        switch (row.type) {
            case SettingType::Text:
                fields.push_back(Trim(control.text(view_)));
                break;
            case SettingType::Protected:
                fields.push_back(protector_.protect(Trim(control.text(view_))));
                break;
            case SettingType::Integer:
                fields.push_back(std::to_string(control.integer(view_)));
                break;
            case SettingType::Seconds:
                fields.push_back(platform::FormatShortestDecimal(
                    StoredSeconds(view_.secondsText(control.axis))));
                break;
            case SettingType::Station:
                if (view_.stationIndex() >= 0) {
                    fields.push_back(view_.stationText());
                }
                break;
            case SettingType::Flag:
            case SettingType::AutostartEntry:
                fields.push_back(YesNo(control.flag(view_)));
                break;
        }
    }

    // Each field goes out to the system before the next, so that a failure (a full disk above
    // all) is reported at the field where it happens; the old file stays whole then.
    platform::TextWriter writer(paths_.fallbackFile());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        writer.write(i + 1 < fields.size() ? fields[i] + "," : fields[i]);
        writer.flush();
    }
    writer.close();
    ShareWithFolderGroup(paths_.fallbackFile());
}

}  // namespace zephrix

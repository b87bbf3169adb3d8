#include "gateway/settings/typed_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>

#include "platform/errors.h"

namespace zephrix {
namespace {

constexpr int kSchemaVersion = 1;

constexpr char kSchema[] =
    "CREATE TABLE IF NOT EXISTS store_keys("
    "  path TEXT PRIMARY KEY NOT NULL"
    ") WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS store_values("
    "  key TEXT NOT NULL REFERENCES store_keys(path) ON DELETE CASCADE,"
    "  name TEXT NOT NULL,"
    "  type INTEGER NOT NULL,"
    "  data,"
    "  PRIMARY KEY(key, name)"
    ") WITHOUT ROWID;"
    "PRAGMA user_version = 1;";

std::string ValueNotCreated() {
    return "Error: Value not Created";
}
std::string FailedToSet(const std::string& name) {
    return "Failed to set data for '" + name + "'";
}
std::string FailedToGet(const std::string& name) {
    return "Failed to get data for '" + name + "'";
}
std::string InvalidType(const std::string& name) {
    return "Invalid data type for '" + name + "'";
}

// SQLite opens its files with a plain open(2). A FIFO at the store's path would block that open or
// the first read for ever, and a device would be read as a database. This open never waits and
// refuses FIFOs and sockets, and anything but a regular file or a folder when it is opened for
// writing (SQLite reads a random device, and opens folders to sync them).
int OpenWithoutWaiting(const char* path, int flags, int mode) {
    const int fd = ::open(path, flags | O_NONBLOCK | O_NOCTTY, mode);
    if (fd < 0) {
        return fd;
    }
    struct stat st {};
    int err = 0;
    if (::fstat(fd, &st) != 0) {
        err = errno;
    } else if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) ||
               ((flags & O_ACCMODE) != O_RDONLY && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))) {
        err = EACCES;
    } else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        err = errno;
    }
    if (err != 0) {
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

/// Puts OpenWithoutWaiting in the place of SQLite's open, once, before the first connection.
void UseOpenWithoutWaiting() {
    static const bool installed = [] {
        sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
        return vfs != nullptr && vfs->iVersion >= 3 && vfs->xSetSystemCall != nullptr &&
               vfs->xSetSystemCall(vfs, "open",
                                   reinterpret_cast<sqlite3_syscall_ptr>(&OpenWithoutWaiting)) ==
                   SQLITE_OK;
    }();
    (void)installed;
}

bool IsBusy(int code) {
    const int primary = code & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

/// A prepared statement, finalized when it goes out of scope.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt_);
            stmt_ = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return stmt_ != nullptr; }
    sqlite3_stmt* get() const { return stmt_; }

    bool bindText(int index, const std::string& text) {
        return ok() && sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                                         SQLITE_TRANSIENT) == SQLITE_OK;
    }
    /// SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return ok() ? sqlite3_step(stmt_) : SQLITE_ERROR; }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

/// One opening of the store: the database with an open write transaction on it and the key
/// present. The transaction is rolled back unless committed.
class Session {
public:
    enum class Mode { CreateMissing, OpenExisting };

    Session(const std::string& path, const std::string& key, Mode mode) {
        opened_ = open(path, key, mode);
        if (!opened_ && db_ != nullptr && IsBusy(sqlite3_extended_errcode(db_))) {
            busyText_ = sqlite3_errmsg(db_);
        }
    }
    ~Session() {
        if (inTransaction_) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        sqlite3_close_v2(db_);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    /// False when the key could not be opened (with OpenExisting: also when it does not exist).
    /// Raises StoreBusy when another process held the database past the busy time-out.
    bool opened() const {
        if (!busyText_.empty()) {
            throw StoreBusy(busyText_);
        }
        return opened_;
    }
    sqlite3* db() const { return db_; }

    bool commit() {
        if (!inTransaction_) {
            return false;
        }
        if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            return false;
        }
        inTransaction_ = false;
        return true;
    }

private:
    bool exec(const char* sql) {
        return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    bool open(const std::string& path, const std::string& key, Mode mode) {
        const bool create = mode == Mode::CreateMissing;
        if (create) {
            const auto folder = std::filesystem::path(path).parent_path();
            std::error_code error;
            if (!folder.empty()) {
                std::filesystem::create_directories(folder, error);
                if (error) {
                    return false;
                }
            }
        }
        UseOpenWithoutWaiting();
        const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
        if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
            return false;
        }
        // SQLite quietly falls back to reading a file it may not write; a user who cannot write
        // the store must see a key that does not open, as a user without full access would.
        if (sqlite3_db_readonly(db_, "main") != 0) {
            return false;
        }
        sqlite3_busy_timeout(db_, TypedStore::kBusyTimeoutMs);
        // Replaced values (an older plain validation above all) must not linger in free pages.
        if (!exec("PRAGMA secure_delete = ON") || !exec("PRAGMA foreign_keys = ON")) {
            return false;
        }
        // Taking the write lock up front lets the busy timeout cover the whole operation; a
        // deferred transaction that has to upgrade its lock can fail at once instead of waiting.
        if (!exec("BEGIN IMMEDIATE")) {
            return false;
        }
        inTransaction_ = true;

        int version = 0;
        {
            Statement query(db_, "PRAGMA user_version");
            if (query.step() != SQLITE_ROW) {
                return false;
            }
            version = sqlite3_column_int(query.get(), 0);
        }
        if (version < kSchemaVersion) {
            if (!create || !exec(kSchema)) {
                return false;
            }
        }

        Statement find(db_, "SELECT 1 FROM store_keys WHERE path = ?1");
        if (!find.bindText(1, key)) {
            return false;
        }
        const int found = find.step();
        if (found == SQLITE_ROW) {
            return true;
        }
        if (found != SQLITE_DONE || !create) {
            return false;
        }
        Statement insert(db_, "INSERT INTO store_keys(path) VALUES(?1)");
        return insert.bindText(1, key) && insert.step() == SQLITE_DONE;
    }

    sqlite3* db_ = nullptr;
    bool opened_ = false;
    bool inTransaction_ = false;
    std::string busyText_;
};

/// A value as stored: its type and, for the caller to interpret, the statement's row.
struct Found {
    int type = 0;
    int storage = SQLITE_NULL;  // SQLite's own type of the data column
};

constexpr char kSelectValue[] = "SELECT type, data FROM store_values WHERE key = ?1 AND name = ?2";

/// Runs the look-up of `name`; nullopt when it is missing. Raises "Failed to get data" when the
/// database fails to answer.
std::optional<Found> Look(Statement& query, const std::string& key, const std::string& name) {
    if (!query.bindText(1, key) || !query.bindText(2, name)) {
        throw platform::AppError(FailedToGet(name));
    }
    const int rc = query.step();
    if (rc == SQLITE_DONE) {
        return std::nullopt;
    }
    if (rc != SQLITE_ROW) {
        throw platform::AppError(FailedToGet(name));
    }
    return Found{sqlite3_column_int(query.get(), 0), sqlite3_column_type(query.get(), 1)};
}

std::string ColumnBytes(sqlite3_stmt* stmt, int column) {
    const void* data = sqlite3_column_blob(stmt, column);
    const int size = sqlite3_column_bytes(stmt, column);
    return data == nullptr ? std::string() : std::string(static_cast<const char*>(data), size);
}

/// The integer `name` holds; nullopt when the key cannot be opened.
std::optional<std::int32_t> ReadInteger(const std::string& path, const std::string& key,
                                        const std::string& name) {
    Session session(path, key, Session::Mode::CreateMissing);
    if (!session.opened()) {
        return std::nullopt;
    }
    Statement query(session.db(), kSelectValue);
    const auto found = Look(query, key, name);
    if (!found) {
        session.commit();
        throw platform::AppError(FailedToGet(name));
    }
    const std::int64_t value = sqlite3_column_int64(query.get(), 1);
    if (found->type != static_cast<int>(TypedStore::ValueType::Integer) ||
        found->storage != SQLITE_INTEGER || value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        throw platform::AppError(InvalidType(name));
    }
    session.commit();
    return static_cast<std::int32_t>(value);
}

}  // namespace

TypedStore::TypedStore(std::string databasePath, std::string key)
    : databasePath_(std::move(databasePath)), key_(std::move(key)) {}

void TypedStore::write(const std::string& name, ValueType type, const void* data, std::size_t size,
                       std::int64_t integer) {
    Session session(databasePath_, key_, Session::Mode::CreateMissing);
    if (!session.opened()) {
        throw platform::AppError(ValueNotCreated());
    }
    {
        Statement insert(session.db(),
                         "INSERT INTO store_values(key, name, type, data) VALUES(?1, ?2, ?3, ?4) "
                         "ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, "
                         "data = excluded.data");
        bool bound = insert.bindText(1, key_) && insert.bindText(2, name) &&
                     sqlite3_bind_int(insert.get(), 3, static_cast<int>(type)) == SQLITE_OK;
        if (bound) {
            switch (type) {
                case ValueType::Text:
                    bound =
                        sqlite3_bind_text(insert.get(), 4, static_cast<const char*>(data),
                                          static_cast<int>(size), SQLITE_TRANSIENT) == SQLITE_OK;
                    break;
                case ValueType::Binary:
                    // A zero-length blob still has to be a blob, not NULL.
                    bound = (size == 0
                                 ? sqlite3_bind_zeroblob(insert.get(), 4, 0)
                                 : sqlite3_bind_blob(insert.get(), 4, data, static_cast<int>(size),
                                                     SQLITE_TRANSIENT)) == SQLITE_OK;
                    break;
                case ValueType::Integer:
                    bound = sqlite3_bind_int64(insert.get(), 4, integer) == SQLITE_OK;
                    break;
            }
        }
        if (!bound || insert.step() != SQLITE_DONE) {
            throw platform::AppError(FailedToSet(name));
        }
    }
    {
        Statement query(session.db(), kSelectValue);
        bool present = false;
        try {
            present = Look(query, key_, name).has_value();
        } catch (const platform::AppError&) {
            throw platform::AppError(FailedToSet(name));
        }
        if (!present) {
            throw platform::AppError(ValueNotCreated());
        }
    }
    if (!session.commit()) {
        throw platform::AppError(FailedToSet(name));
    }
}

void TypedStore::writeString(const std::string& name, const std::string& value) {
    write(name, ValueType::Text, value.data(), value.size(), 0);
}

void TypedStore::writeInteger(const std::string& name, std::int32_t value) {
    write(name, ValueType::Integer, nullptr, 0, value);
}

void TypedStore::writeBool(const std::string& name, bool value) {
    writeInteger(name, value ? 1 : 0);
}

void TypedStore::writeReal(const std::string& name, double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    char bytes[8];
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    }
    write(name, ValueType::Binary, bytes, sizeof bytes, 0);
}

void TypedStore::writeBinary(const std::string& name, const std::string& bytes) {
    write(name, ValueType::Binary, bytes.data(), bytes.size(), 0);
}

std::string TypedStore::readString(const std::string& name) {
    Session session(databasePath_, key_, Session::Mode::CreateMissing);
    if (!session.opened()) {
        return {};
    }
    Statement query(session.db(), kSelectValue);
    const auto found = Look(query, key_, name);
    std::string value;
    if (found) {
        if (found->type != static_cast<int>(ValueType::Text) || found->storage != SQLITE_TEXT) {
            throw platform::AppError(InvalidType(name));
        }
        value = ColumnBytes(query.get(), 1);
    }
    session.commit();  // keeps a key created by this opening; the value is read either way
    return value;
}

std::int32_t TypedStore::readInteger(const std::string& name) {
    return ReadInteger(databasePath_, key_, name).value_or(-1);
}

bool TypedStore::readBool(const std::string& name) {
    const auto value = ReadInteger(databasePath_, key_, name);
    return value && *value != 0;
}

double TypedStore::readReal(const std::string& name) {
    Session session(databasePath_, key_, Session::Mode::CreateMissing);
    if (!session.opened()) {
        return -1;
    }
    Statement query(session.db(), kSelectValue);
    const auto found = Look(query, key_, name);
    if (!found) {
        session.commit();
        throw platform::AppError(FailedToGet(name));
    }
    const std::string bytes = ColumnBytes(query.get(), 1);
    if (found->type != static_cast<int>(ValueType::Binary) || found->storage != SQLITE_BLOB ||
        bytes.size() != 8) {
        throw platform::AppError(InvalidType(name));
    }
    session.commit();
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) {
        bits |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    }
    return std::bit_cast<double>(bits);
}

bool TypedStore::valueExists(const std::string& name) {
    Session session(databasePath_, key_, Session::Mode::CreateMissing);
    if (!session.opened()) {
        return false;
    }
    Statement query(session.db(), kSelectValue);
    bool exists = false;
    try {
        exists = Look(query, key_, name).has_value();
    } catch (const platform::AppError&) {
        return false;
    }
    session.commit();
    return exists;
}

void TypedStore::deleteValue(const std::string& name) {
    Session session(databasePath_, key_, Session::Mode::OpenExisting);
    if (!session.opened()) {
        return;
    }
    Statement remove(session.db(), "DELETE FROM store_values WHERE key = ?1 AND name = ?2");
    if (remove.bindText(1, key_) && remove.bindText(2, name) && remove.step() == SQLITE_DONE) {
        session.commit();
    }
}

}  // namespace zephrix

// Direct looks into the typed store's database, for checks the store's own operations cannot
// make (what is stored and how) and for states they cannot produce.
#pragma once

#include <sqlite3.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace settingstest {

class StoreDatabase {
public:
    explicit StoreDatabase(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(db_);
            throw std::runtime_error("cannot open " + path);
        }
        sqlite3_busy_timeout(db_, 10000);
    }
    ~StoreDatabase() { sqlite3_close(db_); }
    StoreDatabase(const StoreDatabase&) = delete;
    StoreDatabase& operator=(const StoreDatabase&) = delete;

    void exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string message = error != nullptr ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error(sql + ": " + message);
        }
    }

    /// The first column of every row of `sql`, as text.
    std::vector<std::string> column(const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sql + ": " + sqlite3_errmsg(db_));
        }
        std::vector<std::string> rows;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const void* data = sqlite3_column_blob(stmt, 0);
            const int size = sqlite3_column_bytes(stmt, 0);
            rows.emplace_back(data == nullptr ? ""
                                              : std::string(static_cast<const char*>(data), size));
        }
        sqlite3_finalize(stmt);
        return rows;
    }

    /// The value names under `key`, in name order.
    std::vector<std::string> names(const std::string& key) {
        return column("SELECT name FROM store_values WHERE key = '" + key + "' ORDER BY name");
    }
    std::vector<std::string> keys() { return column("SELECT path FROM store_keys ORDER BY path"); }

private:
    sqlite3* db_ = nullptr;
};

}  // namespace settingstest

// The typed value store that stands in for the registry: named values that keep their type
// (text, 32-bit integer, boolean as integer, 8-byte real) under keys named by paths, in one SQLite
// database shared by every user of the machine.
#pragma once

#include <cstdint>
#include <string>

#include "platform/errors.h"

namespace zephrix {

/// Another process held the store's database for longer than the busy time-out. The store is
/// there and may hold values; it only could not be reached. The message is SQLite's text.
class StoreBusy : public platform::AppError {
public:
    using AppError::AppError;
};

/// One key of the store, with the registry component's operations and failure signals.
///
/// Every operation opens the database on its own, creating the database and the key when they are
/// missing (only deleteValue creates nothing), does its work in one transaction and closes the
/// database again, so several processes can share the store. A database this process cannot write
/// counts as a key that cannot be opened, and so does anything at its path that is not a regular
/// file (a FIFO, socket or device): opening never waits. Failures are raised as platform::AppError
/// with the component's texts. A database still held by another process's transaction after
/// kBusyTimeoutMs is not a key that cannot be opened: every operation raises StoreBusy then.
class TypedStore {
public:
    /// The stored types, numbered as the registry numbers them.
    enum class ValueType : int { Text = 1, Binary = 3, Integer = 4 };

    /// How long an operation waits for another process's transaction before it fails.
    static constexpr int kBusyTimeoutMs = 5000;

    TypedStore(std::string databasePath, std::string key);

    /// Writes raise "Error: Value not Created" when the key cannot be opened (nothing is written)
    /// or the value is missing afterwards, and "Failed to set data for '<name>'" when the write is
    /// refused.
    void writeString(const std::string& name, const std::string& value);
    void writeInteger(const std::string& name, std::int32_t value);
    /// Stored as the integer 1 or 0.
    void writeBool(const std::string& name, bool value);
    /// Stored as 8 bytes of binary data: an IEEE 754 double, little-endian.
    void writeReal(const std::string& name, double value);
    void writeBinary(const std::string& name, const std::string& bytes);

    /// Empty text when the key cannot be opened or the value is missing; raises
    /// "Invalid data type for '<name>'" when the value is not text.
    std::string readString(const std::string& name);
    /// -1 when the key cannot be opened; raises "Failed to get data for '<name>'" when the value
    /// is missing and "Invalid data type for '<name>'" when it is not an integer.
    std::int32_t readInteger(const std::string& name);
    /// As readInteger, then any non-zero value is true; false when the key cannot be opened.
    bool readBool(const std::string& name);
    /// -1 when the key cannot be opened; raises "Failed to get data for '<name>'" when missing and
    /// "Invalid data type for '<name>'" unless the value is binary data of exactly 8 bytes.
    double readReal(const std::string& name);
    /// False when the key cannot be opened.
    bool valueExists(const std::string& name);
    /// Opens the key without creating it; nothing happens when the database, the key or the value
    /// is missing, or when the key cannot be opened.
    void deleteValue(const std::string& name);

    const std::string& databasePath() const { return databasePath_; }
    const std::string& key() const { return key_; }

private:
    void write(const std::string& name, ValueType type, const void* data, std::size_t size,
               std::int64_t integer);

    std::string databasePath_;
    std::string key_;
};

}  // namespace zephrix

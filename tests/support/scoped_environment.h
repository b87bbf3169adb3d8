// An environment variable set or unset for a scope.
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>

namespace testsupport {

/// Sets (or, for nullptr, unsets) an environment variable for the life of the object, then puts
/// back the earlier value, or its absence.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* saved = std::getenv(name)) {
            saved_ = saved;
        }
        set(value);
    }
    ~ScopedEnvironment() { set(saved_ ? saved_->c_str() : nullptr); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    /// Sets the variable to `value` (unsets it for nullptr) until the scope ends.
    void set(const char* value) {
        if (value != nullptr) {
            ::setenv(name_.c_str(), value, 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }

private:
    std::string name_;
    std::optional<std::string> saved_;
};

}  // namespace testsupport

// Stored credentials in a protected form: a libsodium secret box under a 32-byte key kept in a
// key file. The protected text carries a mark, contains no "," and no line break, and so can sit
// in a one-line or comma-separated store and be told apart from a plain value an older store left.
#pragma once

#include <string>

#include "platform/errors.h"

namespace platform {

class CredentialProtector {
public:
    /// Who may read a key file this protector creates.
    enum class KeyAccess {
        AllLocalUsers,  // 0644: every local user can open the protected values (machine scope)
        OwnerOnly,      // 0600: only the user who saved them
    };

    CredentialProtector(std::string keyFile, KeyAccess access);

    /// The protected form of `plain`. Creates the key file when there is none. Raises AppError
    /// naming the key file when the key cannot be read or created, or when the file under its
    /// name is no key (damaged, or not a regular file).
    std::string protect(const std::string& plain) const;

    /// Makes sure protect() can work: creates the key file when there is none and raises what
    /// protect() would raise otherwise. Lets a caller find out before it writes anything.
    void checkKey() const;

    /// The credential a stored text stands for: a protected text opened with the key, or a plain
    /// older value as it is. A protected text that cannot be opened (no key, another machine's
    /// key, damaged) gives an empty text, never the stored text.
    std::string reveal(const std::string& stored) const;

    /// True when `stored` carries the protected form's mark.
    static bool isProtected(const std::string& stored);

    const std::string& keyFile() const { return keyFile_; }

private:
    enum class KeyState { Missing, Usable, Unusable };
    struct KeyRead {
        KeyState state = KeyState::Unusable;
        std::string key;      // when Usable
        std::string problem;  // when Unusable: what is wrong, for the message
    };

    /// The key file's key. The open never waits.
    KeyRead readKey() const;
    std::string readOrCreateKey() const;
    AppError unusableKey(const std::string& problem) const;

    std::string keyFile_;
    KeyAccess access_;
};

}  // namespace platform

/*
 * Seals credentials with a libsodium secret box and opens them again, using a key kept in a key
 * file. protect loads the key, or creates it on first use, then seals the text under a random
 * nonce and encodes it as URL-safe base64 behind the mark. reveal reverses this but never creates
 * a key and never throws. readKey accepts only a regular file of exactly the key's size, and every
 * copy of the key is wiped once used.
 */
#include "platform/credential_protector.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/errors.h"

namespace platform {
namespace {

// The mark in front of a protected value: no plain passcode starts this way.
constexpr char kMark[] = "sbx1:";
// sizeof counts the terminating NUL, so the length leaves it out: "sbx1:" gives 5.
constexpr std::size_t kMarkLength = sizeof kMark - 1;
// The URL-safe alphabet without padding has no ",", "+", "/" or "=", and sodium emits no line
// breaks, so the stored text fits a one-line or comma-separated store.
constexpr int kBase64Variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;

// sodium_init returns a value below 0 only on failure; a repeated call after success is harmless,
// so each entry point calls this.
void InitSodium() {
    if (sodium_init() < 0) {
        throw AppError("The protection library could not be started");
    }
}

// Reads can return fewer bytes than asked, so this loops until `size` bytes have arrived. An
// interrupted read is retried; an error, or end of file before `size`, gives false.
bool ReadExactly(int fd, unsigned char* out, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, out + got, size - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

CredentialProtector::CredentialProtector(std::string keyFile, KeyAccess access)
    : keyFile_(std::move(keyFile)), access_(access) {}

bool CredentialProtector::isProtected(const std::string& stored) {
    return stored.compare(0, kMarkLength, kMark) == 0;
}

// The result starts as Unusable. It becomes Missing only on ENOENT and Usable only when every
// check passes.
CredentialProtector::KeyRead CredentialProtector::readKey() const {
    KeyRead result;
    // Never waits: a FIFO or a device under the key's name is no key, and opening one
    // without O_NONBLOCK would wait for a writer for ever.
    const int fd = ::open(keyFile_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            result.state = KeyState::Missing;
        } else {
            result.problem = FileErrorFromErrno(errno).what();
        }
        return result;
    }
    struct stat st {};
    // The buffer is exactly crypto_secretbox_KEYBYTES (32) long, and the file's size must match
    // it.
    std::string key(crypto_secretbox_KEYBYTES, '\0');
    if (::fstat(fd, &st) != 0) {
        result.problem = FileErrorFromErrno(errno).what();
    } else if (!S_ISREG(st.st_mode)) {
        result.problem = "not a regular file";
    } else if (st.st_size != static_cast<off_t>(key.size()) ||
               !ReadExactly(fd, reinterpret_cast<unsigned char*>(key.data()), key.size())) {
        result.problem = "damaged";
    } else {
        result.state = KeyState::Usable;
        result.key = std::move(key);
    }
    ::close(fd);
    // On failure the buffer may hold some of the key's bytes, which are wiped here.
    if (result.state != KeyState::Usable) {
        sodium_memzero(key.data(), key.size());
    }
    return result;
}

platform::AppError CredentialProtector::unusableKey(const std::string& problem) const {
    return AppError("The key file " + keyFile_ + " cannot be used (" + problem + ")");
}

// Wipes the key at once: this only proves that a usable key exists or can be created.
void CredentialProtector::checkKey() const {
    InitSodium();
    std::string key = readOrCreateKey();
    sodium_memzero(key.data(), key.size());
}

// A Missing key is created. An Unusable one raises an error and leaves the file as it is, so a
// damaged key is never overwritten.
std::string CredentialProtector::readOrCreateKey() const {
    KeyRead found = readKey();
    if (found.state == KeyState::Usable) {
        return std::move(found.key);
    }
    if (found.state == KeyState::Unusable) {
        throw unusableKey(found.problem);
    }
    InitSodium();
    const mode_t mode = access_ == KeyAccess::AllLocalUsers ? 0644 : 0600;
    // Written under a temporary name and linked into place, so that two first writers never
    // leave a half-written key: the loser of the race reads the winner's key.
    const std::string temp = keyFile_ + ".new" + std::to_string(::getpid());
    // O_EXCL refuses a temporary file left under the same name, and the error is raised.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        throw FileErrorFromErrno(errno);
    }
    ::fchmod(fd, mode);  // whatever the umask
    unsigned char key[crypto_secretbox_KEYBYTES];
    crypto_secretbox_keygen(key);
    const bool written = ::write(fd, key, sizeof key) == static_cast<ssize_t>(sizeof key);
    // errno is saved before the wipe so that a failed write reports its own error.
    const int err = errno;
    sodium_memzero(key, sizeof key);
    if (!written || ::fsync(fd) != 0 || ::close(fd) != 0) {
        ::unlink(temp.c_str());
        // When the write itself failed its saved errno is used; otherwise the errno from fsync or
        // close is.
        throw FileErrorFromErrno(written ? errno : err);
    }
    // link fails with EEXIST when another writer placed a key first; that key is then read below.
    // The temporary name is removed in both cases, because the hard link keeps the key under
    // keyFile_.
    const int linked = ::link(temp.c_str(), keyFile_.c_str());
    const int linkErr = errno;
    ::unlink(temp.c_str());
    if (linked != 0 && linkErr != EEXIST) {
        throw FileErrorFromErrno(linkErr);
    }
    found = readKey();
    if (found.state == KeyState::Usable) {
        return std::move(found.key);
    }
    // A key that is still absent after the link reports the "File not found" text.
    throw unusableKey(found.state == KeyState::Missing ? FileErrorText(kFileNotFound)
                                                       : found.problem);
}

// The box holds nonce (24 bytes), then MAC (16) and ciphertext. For a 3-byte plain text the box is
// 43 bytes, which encodes to 58 characters. The encoded length includes the NUL, so the resize
// trims at the NUL, and the result is "sbx1:" plus 58 characters, 63 in all.
std::string CredentialProtector::protect(const std::string& plain) const {
    InitSodium();
    std::string key = readOrCreateKey();
    std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                   plain.size());
    unsigned char* nonce = box.data();
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                          reinterpret_cast<const unsigned char*>(key.data()));
    sodium_memzero(key.data(), key.size());
    std::string text(sodium_base64_encoded_len(box.size(), kBase64Variant), '\0');
    sodium_bin2base64(text.data(), text.size(), box.data(), box.size(), kBase64Variant);
    text.resize(std::char_traits<char>::length(text.c_str()));
    return kMark + text;
}

// Uses readKey, not readOrCreateKey, and calls sodium_init directly instead of InitSodium: a
// failure gives an empty text instead of an error, and no key file is created.
std::string CredentialProtector::reveal(const std::string& stored) const {
    if (!isProtected(stored)) {
        return stored;  // a plain value left by an older store
    }
    if (sodium_init() < 0) {
        return {};
    }
    KeyRead found = readKey();
    if (found.state != KeyState::Usable) {
        return {};
    }
    std::string* key = &found.key;
    const std::string encoded = stored.substr(kMarkLength);
    if (encoded.empty()) {  // a bare mark: nothing to open, and no buffer to decode into
        sodium_memzero(key->data(), key->size());
        return {};
    }
    // Decoded data is never longer than its text, so encoded.size() is enough room.
    std::vector<unsigned char> box(encoded.size());
    std::size_t boxLength = 0;
    // Invalid characters are rejected, and so is a box under 40 bytes, which cannot hold both the
    // nonce and the MAC.
    if (sodium_base642bin(box.data(), box.size(), encoded.data(), encoded.size(), nullptr,
                          &boxLength, nullptr, kBase64Variant) != 0 ||
        boxLength < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
        sodium_memzero(key->data(), key->size());
        return {};
    }
    const unsigned char* nonce = box.data();
    // cipherLength still includes the MAC. A 43-byte box gives 19, and the plain text is 3 bytes.
    const std::size_t cipherLength = boxLength - crypto_secretbox_NONCEBYTES;
    std::string plain(cipherLength - crypto_secretbox_MACBYTES, '\0');
    const int opened = crypto_secretbox_open_easy(
        reinterpret_cast<unsigned char*>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
        cipherLength, nonce, reinterpret_cast<const unsigned char*>(key->data()));
    sodium_memzero(key->data(), key->size());
    // Opening fails when the MAC does not check, for example under another key or with altered
    // text.
    if (opened != 0) {
        return {};
    }
    return plain;
}

}  // namespace platform

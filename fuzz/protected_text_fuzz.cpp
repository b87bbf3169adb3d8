// The protected-text reader over any stored text, and protection round trips of any credential.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "platform/credential_protector.h"

// A text that isProtected rejects must come back unchanged from reveal. Inputs of up to 256 bytes
// are also protected; the result must hold no comma, CR or LF, and revealing it must give back the
// input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const platform::CredentialProtector& protector = fuzzsupport::OwnerKeyProtector();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string revealed = protector.reveal(text);
    if (!platform::CredentialProtector::isProtected(text) && revealed != text) {
        fuzzsupport::Fail("a plain older value did not pass unchanged");
    }
    if (size <= 256) {
        const std::string stored = protector.protect(text);
        if (stored.find_first_of(",\r\n") != std::string::npos ||
            protector.reveal(stored) != text) {
            fuzzsupport::Fail("the protected form does not round-trip");
        }
    }
    return 0;
}

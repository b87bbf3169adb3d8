// Tolvane's "config.txt" over any content, loaded as the window's creation loads it.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "platform/credential_protector.h"
#include "platform/errors.h"
#include "sender/settings/settings_file.h"
#include "tests/support/plain_sender_view.h"

// The callback must run exactly eighteen times for any content. The loaded view is then saved and
// loaded into a fresh view. Every text without CR, LF or 0x1A must come back identical; texts
// holding any of those three characters are exempt from the check.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const platform::CredentialProtector& protector = fuzzsupport::OwnerKeyProtector();
    const std::string config = fuzzsupport::WriteInput("config.txt", data, size);
    testsupport::PlainSenderView view;
    int lines = 0;
    tolvane::LoadSettings(view, protector, config, [&lines] { ++lines; });
    if (lines != 18) {
        fuzzsupport::Fail("the load did not hand over eighteen lines");
    }
    // What was loaded saves and loads back the same.
    tolvane::SaveSettings(view, protector, config);
    testsupport::PlainSenderView again;
    tolvane::LoadSettings(again, protector, config, {});
    for (const auto& [edit, text] : view.texts) {
        if (text.find_first_of("\r\n\x1a") == std::string::npos && again.text(edit) != text) {
            fuzzsupport::Fail("a text did not load back as saved");
        }
    }
    return 0;
}

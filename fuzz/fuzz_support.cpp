/*
 * Keeps the state the fuzz targets share for the whole process in function-local statics. One
 * temporary folder is made on first use; inputs are written into it as files, and it holds the
 * owner-only key. The protector is built once, with its key made before any input runs. Fail
 * prints the broken property and aborts, so the fuzzer keeps the input.
 */
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "tests/support/temp_folder.h"

namespace fuzzsupport {

const std::string& Folder() {
    static const auto folder = std::make_unique<testsupport::TempFolder>("fuzz");
    return folder->path();
}

std::string WriteInput(const std::string& name, const std::uint8_t* data, std::size_t size) {
    const std::string path = Folder() + "/" + name;
    testsupport::WriteWholeFile(path, std::string(reinterpret_cast<const char*>(data), size));
    return path;
}

const platform::CredentialProtector& OwnerKeyProtector() {
    static const platform::CredentialProtector protector = [] {
        platform::CredentialProtector p(Folder() + "/credentials.key",
                                        platform::CredentialProtector::KeyAccess::OwnerOnly);
        p.checkKey();  // makes the key now, not inside the first input's run
        return p;
    }();
    return protector;
}

void Fail(const std::string& what) {
    std::fprintf(stderr, "property failed: %s\n", what.c_str());
    std::abort();
}

}  // namespace fuzzsupport

// What the fuzz targets share: a folder of their own for the files they hand to the readers, and
// a credential protector over a key in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/credential_protector.h"

namespace fuzzsupport {

/// A folder made once per process (under $TMPDIR or /tmp) and removed at exit.
const std::string& Folder();

/// `name` in Folder(), holding exactly the bytes given.
std::string WriteInput(const std::string& name, const std::uint8_t* data, std::size_t size);

/// A protector whose owner-only key is made once, in Folder(), and used for the whole run.
const platform::CredentialProtector& OwnerKeyProtector();

/// Stops the run with a message when a property the target checks does not hold.
[[noreturn]] void Fail(const std::string& what);

}  // namespace fuzzsupport

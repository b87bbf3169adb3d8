// "config.txt": the eighteen inputs of the window, one a line in a fixed order, CR LF after each.
// Flags are "true" or "false"; the APRS-IS pass (line 11) and the proxy password (line 18) are
// stored protected.
#pragma once

#include <functional>
#include <string>

#include "platform/credential_protector.h"
#include "sender/core/sender_view.h"

namespace tolvane {

/// Writes every input of `view` to `path`, creating or emptying it. The credentials are protected
/// before the file is touched, so a key that cannot be made leaves the old file as it was.
/// Raises FileError (or AppError from the protector); the save stops there.
void SaveSettings(const SenderView& view, const platform::CredentialProtector& protector,
                  const std::string& path);

/// Reads `path` and sets the controls one line at a time, in line order, so that each setting
/// runs its control's change handler before the next line is read. `afterEachLine` runs after
/// every control set and may raise to stop the load there. A missing line reads as empty; a
/// protected line that cannot be opened loads as empty. Raises FileError when the file cannot be
/// read.
void LoadSettings(SenderView& view, const platform::CredentialProtector& protector,
                  const std::string& path, const std::function<void()>& afterEachLine);

/// Where the key of the stored credentials lives: "tolvane/credentials.key" in the user's
/// configuration folder.
std::string DefaultKeyFile();

}  // namespace tolvane

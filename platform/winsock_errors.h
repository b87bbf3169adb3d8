// Socket failures by the Winsock numbers users and their documentation know them by (10061 for a
// refused connection, 10060 for a timed-out one ...): Linux numbers the same conditions
// differently.
#pragma once

#include <string>

namespace platform {

/// The Winsock error number for a socket call's errno. A condition Winsock has no number for keeps
/// its own number, which stays below 10000 and so cannot pass for a Winsock one.
int WinsockErrorFromErrno(int err);

/// The system's text for errno `err`.
std::string SystemErrorText(int err);

}  // namespace platform

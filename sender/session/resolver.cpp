#include "sender/session/resolver.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>

namespace tolvane {

bool ResolveDottedAddress(const std::string& host, std::string& address) {
    // The host text goes through a buffer of 255 characters and a terminator; a longer text is
    // refused rather than cut to a different name. A text with a NUL in it names nothing.
    if (host.size() > kLongestHostText || host.find('\0') != std::string::npos) {
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return false;
    }
    bool ok = false;
    if (found->ai_addr != nullptr && found->ai_addr->sa_family == AF_INET) {
        sockaddr_in in{};
        std::memcpy(&in, found->ai_addr, sizeof in);
        const auto* b = reinterpret_cast<const unsigned char*>(&in.sin_addr.s_addr);
        char text[16];
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
        address = text;
        ok = true;
    }
    ::freeaddrinfo(found);
    return ok;
}

}  // namespace tolvane

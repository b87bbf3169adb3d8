// The one address the tests' own peers use: every socket a test binds or connects is on
// 127.0.0.1.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>

namespace testsupport {

/// 127.0.0.1 and `port`; port 0 lets bind() take a free port from the system.
inline sockaddr_in LoopbackAddress(std::uint16_t port = 0) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    return addr;
}

}  // namespace testsupport

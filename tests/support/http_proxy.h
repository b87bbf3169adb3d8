// Debian's HTTP proxies, started for a test on 127.0.0.1 with a port from the system and a
// generated configuration that tunnels (CONNECT) to one port of 127.0.0.1 only: tinyproxy, and squid
// without a cache so that it starts fast. Run as root, squid drops its privileges to the "proxy"
// user, so its folder is handed to that user.
#pragma once

#include <memory>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace testsupport {

/// A loopback port that nothing listened on when asked; another taker may come in between.
int FreeLoopbackPort();

class HttpProxy {
public:
    enum class Kind { Tinyproxy, Squid };

    /// Starts the proxy, allowed to tunnel only to 127.0.0.1:`connectPort`. port() is 0 when it
    /// could not be started; log() then says why.
    HttpProxy(Kind kind, int connectPort);
    ~HttpProxy();
    HttpProxy(const HttpProxy&) = delete;
    HttpProxy& operator=(const HttpProxy&) = delete;

    Kind kind() const { return kind_; }
    const char* name() const { return kind_ == Kind::Squid ? "squid" : "tinyproxy"; }
    int port() const { return port_; }
    /// What the proxy has logged so far (its own log and, for squid, its access log).
    std::string log() const;

private:
    void start(int port, int connectPort);

    Kind kind_;
    TempFolder folder_;
    std::unique_ptr<ChildProcess> process_;  // ended before its folder goes
    int port_ = 0;
};

}  // namespace testsupport

#include "tests/support/http_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "tests/support/loopback.h"

namespace testsupport {
namespace {

using namespace std::chrono_literals;

bool Accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in addr = LoopbackAddress(static_cast<std::uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// The filter file names the one host a tunnel may go to; every other host is refused.
std::string TinyproxyConfig(const std::string& dir, int port, int connectPort) {
    return "Port " + std::to_string(port) +
           "\nListen 127.0.0.1\nTimeout 30\nMaxClients 8\nAllow 127.0.0.1\nConnectPort " +
           std::to_string(connectPort) + "\nFilter \"" + dir +
           "/filter\"\nFilterDefaultDeny Yes\nLogLevel Info\n";
}

// No cache, no helpers, no name look-ups of its own: it starts in about a second and talks to
// nothing but the loopback peers of the test.
std::string SquidConfig(const std::string& dir, int port, int connectPort) {
    return "http_port 127.0.0.1:" + std::to_string(port) + "\npid_filename " + dir +
           "/squid.pid\ncache_log " + dir + "/cache.log\naccess_log stdio:" + dir +
           "/access.log\ncoredump_dir " + dir +
           "\ncache deny all\ncache_mem 0 MB\ncache_store_log none\nnetdb_filename none\n"
           "logfile_rotate 0\nshutdown_lifetime 0 seconds\npinger_enable off\nicp_port 0\n"
           "visible_hostname tolvane-test\ndns_nameservers 127.0.0.1\n"
           "acl target_port port " +
           std::to_string(connectPort) +
           "\nacl target_host dst 127.0.0.1\nacl CONNECT method CONNECT\n"
           "http_access allow CONNECT localhost target_host target_port\n"
           "http_access deny all\n";
}

}  // namespace

int FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = LoopbackAddress();
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

HttpProxy::HttpProxy(Kind kind, int connectPort) : kind_(kind), folder_("tolvane-proxy") {
    if (kind_ == Kind::Squid && ::geteuid() == 0) {
        // Squid writes its logs after giving up root for the "proxy" user.
        if (const passwd* proxy = ::getpwnam("proxy")) {
            (void)!::chown(folder_.path().c_str(), proxy->pw_uid, proxy->pw_gid);
        }
    }
    // The port is asked of the system, then handed to the proxy; another taker in between is met
    // by trying again.
    for (int attempt = 0; attempt < 5 && port_ == 0; ++attempt) {
        start(FreeLoopbackPort(), connectPort);
    }
}

HttpProxy::~HttpProxy() = default;

std::string HttpProxy::log() const {
    std::string all = ReadWholeFile(folder_ / "log");
    if (kind_ == Kind::Squid) {
        all += ReadWholeFile(folder_ / "cache.log") + ReadWholeFile(folder_ / "access.log");
    }
    return all;
}

void HttpProxy::start(int port, int connectPort) {
    const std::string conf = folder_ / (kind_ == Kind::Squid ? "squid.conf" : "tinyproxy.conf");
    if (kind_ == Kind::Tinyproxy) {
        WriteWholeFile(folder_ / "filter", "^127\\.0\\.0\\.1$\n");
    }
    WriteWholeFile(conf, kind_ == Kind::Squid ? SquidConfig(folder_.path(), port, connectPort)
                                              : TinyproxyConfig(folder_.path(), port, connectPort));
    ::chmod(conf.c_str(), 0644);
    // Squid in the foreground, as one process that a signal ends.
    const std::vector<std::string> argv =
        kind_ == Kind::Squid ? std::vector<std::string>{"squid", "-N", "-f", conf}
                             : std::vector<std::string>{"tinyproxy", "-d", "-c", conf};
    process_ = std::make_unique<ChildProcess>(argv, CurrentEnvironment(), -1, folder_ / "log");
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!process_->running()) {
            process_.reset();
            return;  // it could not start (the port was taken): try another
        }
        if (Accepts(port)) {
            port_ = port;
            return;
        }
        std::this_thread::sleep_for(20ms);
    }
    process_.reset();
}

}  // namespace testsupport

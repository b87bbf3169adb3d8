/*
 * Assembles the lines a send writes: the proxy tunnel request, the APRS-IS login and the weather
 * packet with its UTC stamp, each by plain concatenation of the caller's texts.
 */
#include "sender/session/packet.h"

#include <cstdio>

namespace tolvane {
namespace {

// Shared by the real login line and its logged copy, so the two differ only in the pass.
constexpr char kLoginTail[] = " vers Tolvane v1 filter /";

}  // namespace

std::string UtcStamp(const platform::DateTime& utc) {
    char text[16];
    // Day 31, 23:00 UTC gives "@312300z".
    std::snprintf(text, sizeof text, "@%02d%02d%02dz", utc.day, utc.hour, utc.minute);
    return text;
}

std::string MakeUtcStamp(const platform::Clock& clock) {
    return UtcStamp(clock.utcNow());
}

std::string BuildPacketLine(const std::string& stationCall, const std::string& stamp,
                            const std::string& lat, const std::string& lng,
                            const std::string& weather, const std::string& comment) {
    return stationCall + ">APRS,TCPIP*:" + stamp + lat + "/" + lng + "_" + weather + comment;
}

std::string BuildLoginLine(const std::string& user, const std::string& pass) {
    return "user " + user + " pass " + pass + kLoginTail;
}

std::string LoginLogLine(const std::string& user) {
    return "user " + user + " pass *SECRET*" + kLoginTail;
}

std::string ProxyRequest(const std::string& serverHost, const std::string& serverPort) {
    return "CONNECT " + serverHost + ":" + serverPort + " HTTP/1.1\r\n\r\n";
}

}  // namespace tolvane

// The texts a send puts on the wire and in the log.
#pragma once

#include <string>

#include "platform/event_loop.h"

namespace tolvane {

/// The APRS time stamp for a UTC time: "@" day hour minute "z", two digits each (@050709z).
std::string UtcStamp(const platform::DateTime& utc);

/// The stamp for the clock's current UTC time.
std::string MakeUtcStamp(const platform::Clock& clock);

/// The packet line without its line end: call ">APRS,TCPIP*:" stamp lat "/" lng "_" weather, then
/// the comment right after the weather text when there is one. "/" and "_" select the weather
/// station symbol.
std::string BuildPacketLine(const std::string& stationCall, const std::string& stamp,
                            const std::string& lat, const std::string& lng,
                            const std::string& weather, const std::string& comment);

/// The APRS-IS login line without its line end.
std::string BuildLoginLine(const std::string& user, const std::string& pass);

/// The login line as the log shows it: the pass is never written there.
std::string LoginLogLine(const std::string& user);

/// The proxy's tunnel request: the request line and the empty line that ends it, both with CR LF.
/// Host and port go as typed.
std::string ProxyRequest(const std::string& serverHost, const std::string& serverPort);

}  // namespace tolvane

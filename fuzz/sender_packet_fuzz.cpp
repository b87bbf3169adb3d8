// Tolvane's wire texts over any inputs: stamp, packet line, login line and proxy request.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "sender/session/packet.h"

// Each date-time field takes any int, negative or out of calendar range, so UtcStamp meets
// impossible dates. The login line and log line are built only to catch crashes; their results are
// not checked.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    platform::DateTime utc;
    utc.year = in.ConsumeIntegral<int>();
    utc.month = in.ConsumeIntegral<int>();
    utc.day = in.ConsumeIntegral<int>();
    utc.hour = in.ConsumeIntegral<int>();
    utc.minute = in.ConsumeIntegral<int>();
    utc.second = in.ConsumeIntegral<int>();
    const std::string stamp = tolvane::UtcStamp(utc);
    const std::string call = in.ConsumeRandomLengthString(16);
    const std::string lat = in.ConsumeRandomLengthString(16);
    const std::string lng = in.ConsumeRandomLengthString(16);
    const std::string comment = in.ConsumeRandomLengthString(64);
    const std::string user = in.ConsumeRandomLengthString(16);
    const std::string pass = in.ConsumeRandomLengthString(16);
    const std::string host = in.ConsumeRandomLengthString(64);
    const std::string port = in.ConsumeRandomLengthString(8);
    const std::string weather = in.ConsumeRemainingBytesAsString();
    const std::string packet = tolvane::BuildPacketLine(call, stamp, lat, lng, weather, comment);
    // The call must appear as the packet's first characters; an empty call always passes this
    // check.
    if (packet.compare(0, call.size(), call) != 0) {
        fuzzsupport::Fail("the packet does not start with the station call");
    }
    tolvane::BuildLoginLine(user, pass);
    tolvane::LoginLogLine(user);
    const std::string request = tolvane::ProxyRequest(host, port);
    // The request must end in CR LF CR LF. The size check comes first, so the compare never starts
    // before index 0.
    if (request.size() < 4 || request.compare(request.size() - 4, 4, "\r\n\r\n") != 0) {
        fuzzsupport::Fail("the proxy request does not end with an empty line");
    }
    return 0;
}

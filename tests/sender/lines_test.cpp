// The texts a send builds, the host look-up, the Winsock numbers and the timer's interval, as
// tables.
#include <gtest/gtest.h>

#include <cerrno>
#include <limits>
#include <string>

#include "platform/winsock_errors.h"
#include "sender/app/tolvane_app.h"
#include "sender/session/client_socket.h"
#include "sender/session/packet.h"
#include "sender/session/resolver.h"
#include "tests/sender/sender_test_support.h"

namespace {

using platform::DateTime;
using namespace tolvane;

TEST(UtcStamp, DayHourMinuteWithTwoDigitsEach) {
    struct Case {
        DateTime utc;
        const char* stamp;
    };
    const Case cases[] = {
        {{2026, 3, 5, 7, 9, 41, 500}, "@050709z"},
        {{2026, 12, 25, 23, 59, 59, 999}, "@252359z"},
        {{2027, 1, 1, 0, 0, 0, 0}, "@010000z"},
        {{2026, 10, 31, 10, 10, 0, 0}, "@311010z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UtcStamp(c.utc), c.stamp);
        EXPECT_EQ(MakeUtcStamp(sendertest::FixedClock(c.utc)), c.stamp);
    }
}

TEST(PacketLine, PiecesInOrderWithTheCommentRightAfterTheWeather) {
    struct Case {
        const char* weather;
        const char* comment;
        const char* packet;
    };
    const Case cases[] = {
        // The example station with no comment.
        {"W", "", "UUDD>APRS,TCPIP*:@050709z5524.00N/03755.00E_W"},
        // A comment follows the weather text with no separator.
        {"000/000g000t046", "WX Test",
         "UUDD>APRS,TCPIP*:@050709z5524.00N/03755.00E_000/000g000t046WX Test"},
        // A one-line report: no weather text.
        {"", "", "UUDD>APRS,TCPIP*:@050709z5524.00N/03755.00E_"},
        {"", "WX Test", "UUDD>APRS,TCPIP*:@050709z5524.00N/03755.00E_WX Test"},
        // Blanks go as typed: nothing is trimmed.
        {" c000 ", " x", "UUDD>APRS,TCPIP*:@050709z5524.00N/03755.00E_ c000  x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            BuildPacketLine("UUDD", "@050709z", "5524.00N", "03755.00E", c.weather, c.comment),
            c.packet);
    }
}

TEST(LoginLine, CarriesThePassButTheLogLineDoesNot) {
    EXPECT_EQ(BuildLoginLine("CALL", "-1"), "user CALL pass -1 vers Tolvane v1 filter /");
    EXPECT_EQ(BuildLoginLine("N0CALL-13", "24680"),
              "user N0CALL-13 pass 24680 vers Tolvane v1 filter /");
    EXPECT_EQ(LoginLogLine("N0CALL-13"), "user N0CALL-13 pass *SECRET* vers Tolvane v1 filter /");
    EXPECT_EQ(LoginLogLine("N0CALL-13").find("24680"), std::string::npos);
}

TEST(ProxyRequest, RequestLineThenTheEmptyLineWithHostAndPortAsTyped) {
    EXPECT_EQ(ProxyRequest("euro.aprs2.net", "14580"),
              "CONNECT euro.aprs2.net:14580 HTTP/1.1\r\n\r\n");
    EXPECT_EQ(ProxyRequest("127.0.0.1", " 80x"), "CONNECT 127.0.0.1: 80x HTTP/1.1\r\n\r\n");
}

TEST(ResolveDottedAddress, FirstIPv4AddressAsUnsignedDecimals) {
    // Names that would need a name server are avoided: "localhost" comes from the hosts file, and a
    // label longer than 63 characters is refused before any query.
    const std::string longLabel = std::string(64, 'a') + ".invalid";
    // A numeric text of exactly 255 characters (leading zeros) still resolves; one more fails.
    const std::string at255 = "127.0.0." + std::string(255 - 9, '0') + "1";
    const std::string at256 = "127.0.0." + std::string(256 - 9, '0') + "1";
    ASSERT_EQ(at255.size(), 255u);
    struct Case {
        std::string host;
        bool ok;
        const char* address;
    };
    const Case cases[] = {
        {"127.0.0.1", true, "127.0.0.1"},
        {"200.128.255.1", true, "200.128.255.1"},  // bytes of 128 and more stay positive
        {"255.255.255.254", true, "255.255.255.254"},
        {"localhost", true, "127.0.0.1"},
        {at255, true, "127.0.0.1"},
        {at256, false, "unchanged"},
        {longLabel, false, "unchanged"},
        {"", false, "unchanged"},
        {std::string("127.0.0.1\0evil", 14), false, "unchanged"},
    };
    for (const auto& c : cases) {
        std::string address = "unchanged";
        EXPECT_EQ(ResolveDottedAddress(c.host, address), c.ok) << c.host;
        EXPECT_EQ(address, c.address) << c.host;
    }
}

TEST(SocketMessages, TheTextsTheErrorBoxShows) {
    EXPECT_EQ(AsyncSocketErrorMessage(10061), "Asynchronous socket error 10061");
    EXPECT_EQ(SocketErrorMessage("Connection reset by peer", 10054, "send"),
              "Windows socket error: Connection reset by peer (10054), on API 'send'");
}

TEST(WinsockErrorFromErrno, TheNumbersTheMessagesAreKnownBy) {
    const std::pair<int, int> cases[] = {
        {ECONNREFUSED, 10061}, {ETIMEDOUT, 10060}, {ENETUNREACH, 10051},   {EHOSTUNREACH, 10065},
        {ECONNRESET, 10054},   {EPIPE, 10054},     {ENOTCONN, 10057},      {EWOULDBLOCK, 10035},
        {EACCES, 10013},       {EMFILE, 10024},    {EADDRNOTAVAIL, 10049},
    };
    for (const auto& [err, code] : cases) {
        EXPECT_EQ(platform::WinsockErrorFromErrno(err), code) << err;
    }
    // No Winsock number: the system's own, which cannot pass for one.
    EXPECT_EQ(platform::WinsockErrorFromErrno(EIO), EIO);
    EXPECT_EQ(platform::SystemErrorText(ECONNREFUSED), "Connection refused");
}

TEST(MinutesToInterval, ExactUpToTheLargestCountThatFitsAndNeverWrapped) {
    const std::uint32_t most = std::numeric_limits<std::uint32_t>::max();
    const std::pair<int, std::uint32_t> cases[] = {
        {1, 60000u},
        {10, 600000u},
        {35791, 2147460000u},  // the last one a signed count would hold
        {35792, 2147520000u},
        {71582, 4294920000u},  // the largest whose milliseconds fit 32 bits
        {71583, most},         // longer ones wait as long as a count can
        {std::numeric_limits<int>::max(), most},
        {0, 0u},   // 0 never fires
        {-1, 0u},  // nor does a negative count, rather than wrapping to 49 days
        {std::numeric_limits<int>::min(), 0u},
    };
    for (const auto& [minutes, interval] : cases) {
        EXPECT_EQ(MinutesToInterval(minutes), interval) << minutes;
    }
}

}  // namespace

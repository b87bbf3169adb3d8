/*
 * Checks BuildPacket, the conversion of a seconds text to hundredths of a minute, and the station
 * type table against fixed packets and numbers. Every packet test starts from ExampleStation, a
 * fake main view holding one worked station. ReadStationSettings takes that station's settings
 * from the view, and BuildPacket joins them with the report's two lines into one packet ending in
 * CR LF. The table-driven cases change one field at a time, so each expected packet differs from
 * the worked one only where the case changes it. A generated table gives, for every thousandth of
 * a second the box can hold, the hundredth of a minute that must result.
 */
#include "gateway/report/packet_builder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <iterator>
#include <utility>

#include "gateway/report/station_types.h"
#include "tests/support/fake_main_view.h"

namespace {

using testsupport::FakeMainView;
using zephrix::BuildPacket;

// The packet's time field is the day and the time with the colon dropped, so this line gives
// "140935"; a shorter line gives a shorter field, as the edge cases show.
const std::string kLine1 = "Dec 14 2008 09:35";
// The weather line goes into the packet unchanged except for the humidity, whose "h100" is written
// "h00" in the worked packet.
const std::string kLine2 = "180/005g010t045r000p000P000h100b10130";

// The station of the worked example: N0CALL at 51°28'30"N 0°07'39"W with a Davis Vantage Pro.
FakeMainView ExampleStation() {
    // Station names must be loaded before selectStation, because a text only selects something
    // when it matches an item in the box.
    FakeMainView view;
    view.setStationNames(zephrix::StationNames());
    // This model sits in slot 31, which becomes the packet's closing station field "31".
    view.selectStation("Davis Vantage Pro");
    view.callsignText = "N0CALL";
    // A validation of -1 gives the header "TCPXX*"; the cases show that other values, the empty
    // text among them, give "TCPIP*".
    view.validationText = "-1";
    // Degrees, minutes, seconds text and hemisphere index; 30 s is 0.50 of a minute, so this gives
    // "5128.50N".
    view.lat = {51, 28, "30.000", 0};
    // 39 s is 0.65 of a minute, and longitude degrees take three digits, so this gives
    // "00007.65W".
    view.lon = {0, 7, "39.000", 0};
    return view;
}

// The whole packet for the worked station, compared byte for byte.
TEST(PacketBuilder, WorkedExampleByteForByte) {
    const FakeMainView view = ExampleStation();
    EXPECT_EQ(
        BuildPacket(kLine1, kLine2, zephrix::ReadStationSettings(view)),
        "N0CALL>APRS,TCPXX*:@140935z5128.50N/00007.65W_180/005g010t045r000p000P000h00b10130v31"
        "\r\n");
}

// Callsign, time and weather are fixed, so each case names only the header, the position text and
// the station slot.
std::string Packet(const std::string& header, const std::string& position,
                   const std::string& station) {
    return "N0CALL>APRS,TCP" + header + "@140935z" + position +
           "_180/005g010t045r000p000P000h00b10130v" + station + "\r\n";
}

// Each row changes one thing in the worked station and gives the whole packet that must result.
TEST(PacketBuilder, RulesForPositionHeaderAndStation) {
    struct Case {
        const char* name;
        std::function<void(FakeMainView&)> change;
        std::string expected;
    } cases[] = {
        {"example", [](FakeMainView&) {}, Packet("XX*:", "5128.50N/00007.65W", "31")},
        // Rule A: leading zeros; a latitude of 100 or more keeps its last two digits.
        {"minutes 5, seconds 6",
         [](FakeMainView& v) {
             // 6 s is 0.10 of a minute and minute 5 is padded to "05", giving "5105.10".
             v.lat = {51, 5, "6.000", 0};
         },
         Packet("XX*:", "5105.10N/00007.65W", "31")},
        {"latitude 123", [](FakeMainView& v) { v.lat.degrees = 123; },
         Packet("XX*:", "2328.50N/00007.65W", "31")},
        {"longitude 180", [](FakeMainView& v) { v.lon.degrees = 180; },
         Packet("XX*:", "5128.50N/18007.65W", "31")},
        // Rule B: the examples, halves to even, 0.3 just above the half.
        {"0 s", [](FakeMainView& v) { v.lat.secondsText = "0.000"; },
         Packet("XX*:", "5128.00N/00007.65W", "31")},
        {"1.5 s", [](FakeMainView& v) { v.lat.secondsText = "1.500"; },
         Packet("XX*:", "5128.02N/00007.65W", "31")},
        {"2.7 s", [](FakeMainView& v) { v.lat.secondsText = "2.700"; },
         Packet("XX*:", "5128.04N/00007.65W", "31")},
        {"3.3 s", [](FakeMainView& v) { v.lat.secondsText = "3.300"; },
         Packet("XX*:", "5128.06N/00007.65W", "31")},
        {"0.3 s", [](FakeMainView& v) { v.lon.secondsText = "0.300"; },
         Packet("XX*:", "5128.50N/00007.01W", "31")},
        {"0.3 s short text", [](FakeMainView& v) { v.lon.secondsText = "0.3"; },
         Packet("XX*:", "5128.50N/00007.01W", "31")},
        {"0.9 s", [](FakeMainView& v) { v.lon.secondsText = "0.900"; },
         Packet("XX*:", "5128.50N/00007.02W", "31")},
        {"59.69 s", [](FakeMainView& v) { v.lat.secondsText = "59.690"; },
         Packet("XX*:", "5128.99N/00007.65W", "31")},
        // Whole minutes carry instead of writing "00" a minute short.
        {"59.7 s carries", [](FakeMainView& v) { v.lat.secondsText = "59.700"; },
         Packet("XX*:", "5129.00N/00007.65W", "31")},
        {"59.999 s carries", [](FakeMainView& v) { v.lon.secondsText = "59.999"; },
         Packet("XX*:", "5128.50N/00008.00W", "31")},
        {"59'59.7\" carries into degrees",
         [](FakeMainView& v) {
             // 59.7 s is 0.995 of a minute and rounds to 1.00, so the minutes become 60 and carry
             // into degree 52: "5200.00".
             v.lat = {51, 59, "59.700", 0};
         },
         Packet("XX*:", "5200.00N/00007.65W", "31")},
        {"pole",
         [](FakeMainView& v) {
             // 59.8 s rounds to a full minute, which carries through the minutes into 90°;
             // hemisphere index 1 writes "S".
             v.lat = {89, 59, "59.800", 1};
         },
         Packet("XX*:", "9000.00S/00007.65W", "31")},
        {"antimeridian",
         [](FakeMainView& v) {
             // 59.999 s carries the minute and the degree, giving "18000.00", with index 1 writing
             // "E".
             v.lon = {179, 59, "59.999", 1};
         },
         Packet("XX*:", "5128.50N/18000.00E", "31")},
        {"past the range stays past",
         [](FakeMainView& v) {
             // Degrees are not checked against a range: 180 plus a carried degree is written as
             // 181.
             v.lon = {180, 59, "59.900", 0};
         },
         Packet("XX*:", "5128.50N/18100.00W", "31")},
        // Texts the box may show while being typed in.
        {"not a number", [](FakeMainView& v) { v.lat.secondsText = "abc"; },
         Packet("XX*:", "5128.00N/00007.65W", "31")},
        {"empty", [](FakeMainView& v) { v.lat.secondsText = ""; },
         Packet("XX*:", "5128.00N/00007.65W", "31")},
        {"comma separator", [](FakeMainView& v) { v.lat.secondsText = "30,000"; },
         Packet("XX*:", "5128.00N/00007.65W", "31")},
        {"negative", [](FakeMainView& v) { v.lat.secondsText = "-5"; },
         Packet("XX*:", "5128.00N/00007.65W", "31")},
        {"above the range", [](FakeMainView& v) { v.lat.secondsText = "75"; },
         Packet("XX*:", "5129.00N/00007.65W", "31")},
        // Hemispheres: anything but index 0 is south and east.
        {"southern, eastern", [](FakeMainView& v) { v.lat.hemisphere = v.lon.hemisphere = 1; },
         Packet("XX*:", "5128.50S/00007.65E", "31")},
        {"no hemisphere selected",
         [](FakeMainView& v) { v.lat.hemisphere = v.lon.hemisphere = -1; },
         Packet("XX*:", "5128.50S/00007.65E", "31")},
        // Validation: trimmed here.
        {"validation -1 with blanks", [](FakeMainView& v) { v.validationText = "  -1 "; },
         Packet("XX*:", "5128.50N/00007.65W", "31")},
        {"validation number", [](FakeMainView& v) { v.validationText = "12345"; },
         Packet("IP*:", "5128.50N/00007.65W", "31")},
        {"validation empty", [](FakeMainView& v) { v.validationText = ""; },
         Packet("IP*:", "5128.50N/00007.65W", "31")},
        // Rule C: the slot of the selected text, whatever its place in the sorted box.
        {"slot 1", [](FakeMainView& v) { v.selectStation("WM918, WX-200"); },
         Packet("XX*:", "5128.50N/00007.65W", "1")},
        {"slot 40", [](FakeMainView& v) { v.selectStation("Capricorn 2000"); },
         Packet("XX*:", "5128.50N/00007.65W", "40")},
        {"nothing selected", [](FakeMainView& v) { v.stationSelected = -1; },
         Packet("XX*:", "5128.50N/00007.65W", "")},
        // A text typed into the box selects nothing.
        {"typed station", [](FakeMainView& v) { v.selectStation("Davis Vantage Pro 2"); },
         Packet("XX*:", "5128.50N/00007.65W", "")},
        {"selected item not in the table",
         [](FakeMainView& v) {
             // The name is added to the box's items but not to the station table, so it can be
             // selected yet has no slot, and the station field stays empty.
             v.stations.push_back("Home made");
             v.selectStation("Home made");
         },
         Packet("XX*:", "5128.50N/00007.65W", "")},
    };
    // Each case starts from a fresh ExampleStation, so changes made by earlier cases do not carry
    // into later ones.
    for (const auto& c : cases) {
        FakeMainView view = ExampleStation();
        c.change(view);
        EXPECT_EQ(BuildPacket(kLine1, kLine2, zephrix::ReadStationSettings(view)), c.expected)
            << c.name;
    }
}

// For each hundredth, the first thousandth of a second in the box that gives it, as the 80-bit
// computation gives it on amd64.
struct TableRow {
    // The hundredth of a minute this row gives.
    int hundredths;
    // The smallest seconds value, in thousandths, that gives this row's hundredth; rows are in
    // rising order.
    int firstThousandths;
};
// Rows come from a generated include; the loop below uses them as ranges that start at each row's
// firstThousandths.
constexpr TableRow kSecondsTable[] = {
#include "tests/gateway/report/seconds_table.inc"
};

// Writes thousandths as the box shows seconds, with three decimals: 1500 gives "1.500", 59999
// gives "59.999".
std::string BoxText(int thousandths) {
    char text[16];
    std::snprintf(text, sizeof text, "%d.%03d", thousandths / 1000, thousandths % 1000);
    return text;
}

// Walks all 60000 box values from 0.000 to 59.999 s and compares each with the table's row.
TEST(PacketBuilder, EveryBoxValueAsOnAmd64) {
    // One row for every hundredth from 0 to 100, where 100 is the full minute that carries.
    ASSERT_EQ(std::size(kSecondsTable), 101u);
    std::size_t row = 0;
    // Thousandths rise by one each time, so the table row only ever moves forward.
    for (int thousandths = 0; thousandths < 60000; ++thousandths) {
        // Moves to the last row whose start is not above the current value; for example, if the
        // next row starts at 3000, the value 2999 stays on the current row.
        while (row + 1 < std::size(kSecondsTable) &&
               kSecondsTable[row + 1].firstThousandths <= thousandths) {
            ++row;
        }
        const int hundredths = kSecondsTable[row].hundredths;
        // Minutes 34 with 100 hundredths carry to "1235.00"; hundredths below 10 get a leading
        // zero, so 7 gives "1234.07".
        const std::string expected = hundredths == 100 ? "1235.00"
                                     : hundredths < 10 ? "1234.0" + std::to_string(hundredths)
                                                       : "1234." + std::to_string(hundredths);
        const std::string text = BoxText(thousandths);
        // Degrees 12 and minutes 34 with the seconds text must give the expected text for every
        // box value.
        ASSERT_EQ(zephrix::PositionText(12, 34, text, 2), expected) << text;
        // The same value typed shorter or with a leading zero.
        std::string shortest = text;
        // The loop stops at the dot at the latest, because every box text has one.
        while (shortest.back() == '0') {
            shortest.pop_back();
        }
        ASSERT_EQ(zephrix::HundredthsOfMinute(shortest), hundredths) << shortest;
        // A leading zero, as in "01.500", must not change the result either.
        ASSERT_EQ(zephrix::HundredthsOfMinute("0" + text), hundredths) << text;
    }
}

// Seconds texts from outside the box's own format, each with the hundredth it must give.
TEST(PacketBuilder, SecondsTexts) {
    // For example, "1.500" is 0.025 of a minute, an exact half, and goes to the even 2; "17.100"
    // is 0.285 and goes to 28.
    const std::pair<const char*, int> cases[] = {
        // Exact halves go to the even hundredth.
        {"1.500", 2},
        {"2.700", 4},
        {"17.100", 28},
        {"18.900", 32},
        // Halves that the rounding of the decimal text to 64 bits moves above or below.
        {"0.300", 1},
        {"0.3", 1},
        {".3", 1},
        {"8.100", 14},
        {"39.900", 67},
        {"2.100", 3},
        {"9.900", 16},
        {"38.100", 63},
        // Digits the box cannot hold count exactly.
        {"0.2999999", 0},
        {"0.3000001", 1},
        {"2.1000001", 4},
        {"59.7000000001", 100},
        // Blanks, signs and texts that are no number.
        {" 12.5 ", 21},
        {"+30", 50},
        {"5.", 8},
        {"-0.3", 0},
        {"", 0},
        {".", 0},
        {"1e1", 0},
        {"1.2.3", 0},
        {"30,000", 0},
        // Above the box's range counts as its top, 59.999.
        {"60", 100},
        {"59.9991", 100},
        {"99999999999999999999999999999", 100},
    };
    // The text is quoted in the failure message, so leading and trailing blanks stay visible.
    for (const auto& [text, hundredths] : cases) {
        EXPECT_EQ(zephrix::HundredthsOfMinute(text), hundredths) << '"' << text << '"';
    }
}

// Odd or broken report lines, each checked against the time and weather fields of the whole
// packet.
TEST(PacketBuilder, ReportLineEdgeCases) {
    struct Case {
        const char* name;
        std::string line1, line2;
        // For example, kLine1 gives "140935".
        std::string time;     // between "@" and "z"
        // For example, kLine2 gives "180/005g010t045r000p000P000h00b10130".
        std::string weather;  // between "_" and "v"
    } cases[] = {
        {"empty line 1", "", kLine2, "", "180/005g010t045r000p000P000h00b10130"},
        {"short line 1", "Dec 14 2008 09:3", kLine2, "14093",
         "180/005g010t045r000p000P000h00b10130"},
        {"line 1 ends after the hour", "Dec 14 2008 09", kLine2, "1409",
         "180/005g010t045r000p000P000h00b10130"},
        {"empty line 2", kLine1, "", "140935", "b00000"},
        {"humidity 45", kLine1, "180/005g010h45b10132", "140935", "180/005g010h45b10132"},
        {"four-digit pressure", kLine1, "180/005h45b9990", "140935", "180/005h45b09990"},
        {"no h", kLine1, "180/005b10130", "140935", "180b10130"},
        {"no h, starts with 100", kLine1, "100b10130", "140935", "h00b10130"},
        {"no b", kLine1, "t045r000p000P000h45", "140935", "t045r000p000P000h45b00h45"},
        {"text after the pressure", kLine1, "180/005h45b10132xyz", "140935", "180/005h45b32xyz"},
        // Only the first 999 characters after the "b" count.
        {"pressure beyond 999 characters", kLine1, "h45b" + std::string(998, '1') + "23456789",
         "140935", "h45b11112"},
        {"h at the end", kLine1, "180/005h", "140935", "180/005hb/005h"},
        // Bytes above 127 and other control characters go through unchanged.
        {"8-bit and tab", kLine1, "180/\xb0\t5h45b10132", "140935", "180/\xb0\t5h45b10132"},
        // A lone LF or a NUL stays in a line as read, but must not reach the wire.
        {"LF in the weather text", kLine1, "180/005\ng010h45b10132", "140935",
         "180/005g010h45b10132"},
        {"NUL in the weather text", kLine1,
         std::string("180/0\0"
                     "05h45b10132",
                     17),
         "140935", "180/005h45b10132"},
        {"LF after the pressure", kLine1, "180/005h45b10132\n", "140935", "180/005h45b10132"},
        {"LF in the humidity", kLine1, "180/005h\n5b10132", "140935", "180/005h5b10132"},
        {"LF in the day", "Dec \n4 2008 09:35", kLine2, "40935",
         "180/005g010t045r000p000P000h00b10130"},
        {"LF-only report read as one line",
         "Dec 14 2008 09:35\n180/005g010t045r000p000P000h100b10130\n", "", "140935", "b00000"},
    };
    // One view serves every case, because only the two lines vary.
    const FakeMainView view = ExampleStation();
    for (const auto& c : cases) {
        const std::string packet =
            BuildPacket(c.line1, c.line2, zephrix::ReadStationSettings(view));
        EXPECT_EQ(packet,
                  "N0CALL>APRS,TCPXX*:@" + c.time + "z5128.50N/00007.65W_" + c.weather + "v31\r\n")
            << c.name;
        // The string has a length of three so that it holds the NUL; the first CR, LF or NUL must
        // be the closing CR LF.
        EXPECT_EQ(packet.find_first_of(std::string("\r\n\0", 3)), packet.size() - 2) << c.name;
    }
}

// A callsign typed with line breaks must not split the packet into two lines.
TEST(PacketBuilder, ACallsignHoldingALineBreakStaysOneLine) {
    FakeMainView view = ExampleStation();
    view.callsignText = "N0\r\nCALL\n";
    const std::string packet = BuildPacket(kLine1, kLine2, zephrix::ReadStationSettings(view));
    // rfind with position 0 tests whether the packet starts with this text: the breaks are removed
    // and "N0" and "CALL" join.
    EXPECT_EQ(packet.rfind("N0CALL>APRS,TCPXX*:@140935z", 0), 0u) << packet;
    EXPECT_EQ(packet.find_first_of(std::string("\r\n\0", 3)), packet.size() - 2) << packet;
}

// The table is indexed by slot number, with empty texts in the unused slots.
TEST(StationTypes, TwelveModelsInTheirSlots) {
    const auto& table = zephrix::StationTypeTable();
    const std::pair<int, const char*> models[] = {
        {1, "WM918, WX-200"},
        {2, "LaCrosse/WS2000"},
        {3, "WMR-918"},
        {4, "Davis Weather Wizzard III"},
        {5, "Davis Weather Monitor II"},
        {6, "Davis Vantage Pro Plus"},
        {8, "WMR-968, WMR-918H, WMR-918N, WMR-928"},
        {10, "Ultimeter 100/800/2000"},
        {20, "Rainwise WT-2000, WS-2000"},
        {26, "Dallas 1-wire"},
        {31, "Davis Vantage Pro"},
        {40, "Capricorn 2000"},
    };
    // Collects the model names in rising slot order, to compare with StationNames.
    std::vector<std::string> inSlotOrder;
    std::size_t filled = 0;
    // Counts the non-empty slots, so that no model beyond the twelve listed can hide in the table.
    for (std::size_t slot = 0; slot < table.size(); ++slot) {
        filled += table[slot].empty() ? 0 : 1;
    }
    EXPECT_EQ(filled, 12u);
    for (const auto& [slot, text] : models) {
        // The slot's text and StationNumber must agree in both directions.
        EXPECT_EQ(table[static_cast<std::size_t>(slot)], text);
        EXPECT_EQ(zephrix::StationNumber(text), slot) << text;
        inSlotOrder.push_back(text);
    }
    // StationNames lists the models in slot order, which is the order the models array gives.
    EXPECT_EQ(zephrix::StationNames(), inSlotOrder);
    // Exact and case-sensitive; an empty text is no model, though empty slots exist.
    EXPECT_EQ(zephrix::StationNumber("davis vantage pro"), 0);
    // A trailing blank is enough to make the text no model.
    EXPECT_EQ(zephrix::StationNumber("Davis Vantage Pro "), 0);
    // An empty text gives 0 even though empty slots hold empty texts.
    EXPECT_EQ(zephrix::StationNumber(""), 0);
}

}  // namespace

// The number parsers and the seconds conversion over any text: whole numbers, decimals and their
// shortest form, the seconds of a position and the position text built from them.
#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "fuzz/fuzz_support.h"
#include "gateway/report/packet_builder.h"
#include "platform/errors.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const int degrees = in.ConsumeIntegral<int>();
    const int minutes = in.ConsumeIntegral<int>();
    const std::string text = in.ConsumeRemainingBytesAsString();

    if (const auto value = platform::TryParseInt(text)) {
        if (platform::ParseInt(text) != *value) {
            fuzzsupport::Fail("ParseInt and TryParseInt disagree");
        }
    } else {
        try {
            platform::ParseInt(text);
            fuzzsupport::Fail("ParseInt took what TryParseInt refused");
        } catch (const platform::AppError&) {
        }
    }
    if (const auto value = platform::TryParseDecimal(text)) {
        const std::string shortest = platform::FormatShortestDecimal(*value);
        if (shortest.find_first_not_of("-.0123456789") != std::string::npos ||
            !platform::TryParseDecimal(shortest)) {
            fuzzsupport::Fail("the shortest form is no decimal: " + shortest);
        }
    }
    platform::FormatShortestDecimal(
        std::bit_cast<double>(static_cast<std::uint64_t>(std::hash<std::string>()(text))));

    // The seconds of a position, converted on the way to the position text.
    zephrix::PositionText(degrees, minutes, text, 2);
    zephrix::PositionText(degrees, minutes, text, 3);
    return 0;
}

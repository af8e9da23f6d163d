// The integer reader behind Count, against a plain reference reader written from the rules.
// Properties, for any text:
// - readIntegerText gives exactly what referenceIntegerText gives (a value or none);
// - readProfileInteger gives exactly what referenceProfileInteger gives, for two fallbacks;
// - the first four bytes, taken as an integer, read back from their decimal, "$" hex and
//   "0x" hex texts, with or without leading blanks.
#include "fuzz/fuzz_check.h"
#include "fuzz/reference_integer.h"
#include "serverlist/profile_integer.h"
#include "text/integer_text.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace {

using quellary::fuzz::require;

std::string hexText(std::uint32_t bits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%X", bits);
    return text;
}

void checkWrittenIntegerReadsBack(std::int32_t value)
{
    const std::uint32_t bits = static_cast<std::uint32_t>(value);
    const std::string texts[] = {std::to_string(value), "  " + std::to_string(value), "$" + hexText(bits),
                                 "0x" + hexText(bits), " x" + hexText(bits)};
    for (const std::string& text : texts) {
        require(quellary::readIntegerText(text) == value, "a written integer reads back");
        require(quellary::readProfileInteger(text, 0) == value, "a written Count reads back");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    require(quellary::readIntegerText(text) == quellary::fuzz::referenceIntegerText(text),
            "readIntegerText agrees with the reference reader");
    for (const std::int32_t fallback : {0, std::numeric_limits<std::int32_t>::min() + 7}) {
        require(quellary::readProfileInteger(text, fallback) ==
                    quellary::fuzz::referenceProfileInteger(text, fallback),
                "readProfileInteger agrees with the reference reader");
    }

    if (size >= sizeof(std::int32_t)) {
        std::int32_t value = 0;
        std::memcpy(&value, data, sizeof value);
        checkWrittenIntegerReadsBack(value);
    }
    return 0;
}

#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quellary::fuzz {

// A second, deliberately plain reader of the settings file's integer texts, written from the
// stated rules rather than from the program's reader: leading spaces, one optional sign, then
// decimal digits within the signed 32-bit range, or a hex mark ("$", "x", "X", "0x", "0X") and
// hex digits with at most eight significant ones, taken modulo 2^32. The fuzz targets compare
// the program's reader against it on every input.
std::optional<std::int32_t> referenceIntegerText(std::string_view text);

// The settings file's rule on top: "0x"/"0X" at the start of a text longer than two characters
// reads as "$"; an unreadable text gives fallback.
std::int32_t referenceProfileInteger(std::string_view value, std::int32_t fallback);

} // namespace quellary::fuzz

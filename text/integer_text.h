#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quellary {

// Reads a whole text as a 32-bit integer: leading blanks (space only), at most one sign, then
// decimal digits that fit a signed 32-bit integer, or a hexadecimal mark ("$", "x", "X", "0x",
// "0X") and one to eight significant hexadecimal digits (80000000..FFFFFFFF come out negative).
// Leading zeros of a decimal number are decimal. Anything else, trailing blanks included,
// gives no value.
std::optional<std::int32_t> readIntegerText(std::string_view text);

} // namespace quellary

#pragma once

#include <cstdint>
#include <string_view>

namespace quellary {

// Reads an integer value of the settings file: "0x"/"0X" at the start of a text longer than two
// characters stands for "$", then readIntegerText; an unreadable text gives fallback.
std::int32_t readProfileInteger(std::string_view value, std::int32_t fallback);

} // namespace quellary

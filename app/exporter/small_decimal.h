#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace quellary {

// The value of digits when they are one to maxDigits decimal digits and nothing else: no sign,
// no blank. maxDigits must be 9 or less, so that every value fits.
std::optional<int> smallDecimal(std::string_view digits, std::size_t maxDigits);

} // namespace quellary

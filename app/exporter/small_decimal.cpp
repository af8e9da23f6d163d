/*
 * Builds the value from left to right and gives nullopt for empty, overlong or non-digit text;
 * leading zeros are accepted, so "042" gives 42.
 */
#include "app/exporter/small_decimal.h"

namespace quellary {

std::optional<int> smallDecimal(std::string_view digits, std::size_t maxDigits)
{
    if (digits.empty() || digits.size() > maxDigits)
        return std::nullopt;
    int value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace quellary

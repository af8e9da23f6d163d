/*
 * Turns an integer's text into a number in three layers: referenceProfileInteger supplies the
 * fallback, referenceIntegerText takes off spaces, sign and hex mark, and digitsValue checks and
 * converts the bare digits. Failure travels up as an empty optional and becomes a number only in
 * the outermost layer. Values are worked out in 64 bits and narrowed to 32 at the end.
 */
#include "fuzz/reference_integer.h"

#include <charconv>
#include <string>

namespace quellary::fuzz {
namespace {

// Digits in the given base, every character one of them, as a 64-bit number; none when there
// are none, or more significant digits than maxSignificant.
std::optional<std::uint64_t> digitsValue(std::string_view digits, int base, std::size_t maxSignificant)
{
    if (digits.empty())
        return std::nullopt;
    std::size_t firstSignificant = 0;
    while (firstSignificant < digits.size() && digits[firstSignificant] == '0')
        ++firstSignificant;
    const std::string_view significant = digits.substr(firstSignificant);
    for (const char c : digits) {
        const bool decimal = c >= '0' && c <= '9';
        const bool hex = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!decimal && !(base == 16 && hex))
            return std::nullopt;
    }
    if (significant.size() > maxSignificant)
        return std::nullopt;
    // Only zeros were given, as in "000"; from_chars would report an empty range as an error.
    if (significant.empty())
        return 0;
    std::uint64_t value = 0;
    const auto [end, error] =
        std::from_chars(significant.data(), significant.data() + significant.size(), value, base);
    if (error != std::errc() || end != significant.data() + significant.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::int32_t> referenceIntegerText(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    bool negative = false;
    // Spaces are skipped only before the sign, so "- 5" and "+-5" both fail later in digitsValue.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::string_view hexDigits;
    bool hex = false;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        hex = true;
        hexDigits = text.substr(2);
    } else if (text.starts_with("$") || text.starts_with("x") || text.starts_with("X")) {
        hex = true;
        hexDigits = text.substr(1);
    }
    if (hex) {
        const auto value = digitsValue(hexDigits, 16, 8);
        if (!value)
            return std::nullopt;
        // Two's complement: the 32 bits as given, negated when a minus sign stood before them.
        const std::int64_t bits = static_cast<std::int64_t>(*value);
        // Moves the upper half of the unsigned range below zero: "$FFFFFFFF" is 4294967295 -
        // 4294967296 = -1, and "-$FFFFFFFF" is therefore 1.
        const std::int64_t signedValue = bits >= 0x80000000LL ? bits - 0x100000000LL : bits;
        if (!negative)
            return static_cast<std::int32_t>(signedValue);
        // -2147483648 has no positive counterpart in 32 bits, so "-$80000000" stays as it is.
        return signedValue == INT32_MIN ? INT32_MIN : static_cast<std::int32_t>(-signedValue);
    }
    // Ten digits cover the 32-bit range and reach at most 9999999999, which fits 64 bits; the
    // range check below then refuses 2147483648 but passes -2147483648.
    const auto value = digitsValue(text, 10, 10);
    if (!value)
        return std::nullopt;
    const std::int64_t signedValue =
        negative ? -static_cast<std::int64_t>(*value) : static_cast<std::int64_t>(*value);
    if (signedValue < INT32_MIN || signedValue > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(signedValue);
}

std::int32_t referenceProfileInteger(std::string_view value, std::int32_t fallback)
{
    std::string text(value);
    if (text.size() > 2 && (text.starts_with("0x") || text.starts_with("0X")))
        text = "$" + text.substr(2);
    return referenceIntegerText(text).value_or(fallback);
}

} // namespace quellary::fuzz

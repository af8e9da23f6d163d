/*
 * Turns text into a 32-bit integer by stripping blanks and one sign, then reading the rest as an
 * unsigned magnitude, hexadecimal or decimal depending on its mark. The digit readers give nothing
 * on a bad digit or too large a number, and that fails the whole text. The sign is applied last,
 * in unsigned arithmetic, so that -2147483648 does not overflow.
 */
#include "text/integer_text.h"

namespace quellary {

namespace {

constexpr std::uint32_t kLargestNegativeMagnitude = 2147483648u;
constexpr std::size_t kMostHexDigits = 8;

std::optional<std::uint32_t> hexDigitValue(char c)
{
    if (c >= '0' && c <= '9') {
        return static_cast<std::uint32_t>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<std::uint32_t>(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<std::uint32_t>(c - 'A' + 10);
    }
    return std::nullopt;
}

// Hex digits fill all 32 bits, so 80000000..FFFFFFFF wrap to negative numbers on purpose.
std::optional<std::uint32_t> readHexDigits(std::string_view digits)
{
    if (digits.empty()) {
        return std::nullopt;
    }
    // Only digits after the leading zeros count towards the limit: "000000001F" has ten digits but
    // two significant ones. Zeros alone, however many, give 0.
    const std::size_t firstSignificant = digits.find_first_not_of('0');
    if (firstSignificant != std::string_view::npos && digits.size() - firstSignificant > kMostHexDigits) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char c : digits) {
        const auto digit = hexDigitValue(c);
        if (!digit) {
            return std::nullopt;
        }
        value = (value << 4) | *digit;
    }
    return value;
}

// The magnitude is capped just past what a negative number may hold, so long texts cannot overflow.
std::optional<std::uint32_t> readDecimalDigits(std::string_view digits)
{
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        // The value is at most 2147483648 before this step, so ten times it plus nine stays far
        // inside 64 bits.
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > kLargestNegativeMagnitude) {
            return std::nullopt;
        }
    }
    return static_cast<std::uint32_t>(value);
}

bool isHexMark(char c)
{
    return c == '$' || c == 'x' || c == 'X';
}

} // namespace

std::optional<std::int32_t> readIntegerText(std::string_view text)
{
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        return std::nullopt;
    }
    text.remove_prefix(start);

    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }

    // The text can be empty here, as after a lone "-"; it then falls through to the decimal
    // reader, which rejects it.
    std::optional<std::uint32_t> magnitude;
    if (!text.empty() && isHexMark(text.front())) {
        magnitude = readHexDigits(text.substr(1));
    } else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        magnitude = readHexDigits(text.substr(2));
    } else {
        magnitude = readDecimalDigits(text);
        // 2147483648 fits only with a minus sign, and the digit reader accepts it without knowing
        // the sign.
        if (magnitude && !negative && *magnitude == kLargestNegativeMagnitude) {
            return std::nullopt;
        }
    }
    if (!magnitude) {
        return std::nullopt;
    }
    // Unsigned negation and the conversion wrap modulo 2^32, which is what hex values rely on.
    const std::uint32_t bits = negative ? 0u - *magnitude : *magnitude;
    // For example, "-$FFFFFFFF" negates to the bits 00000001 and gives 1.
    return static_cast<std::int32_t>(bits);
}

} // namespace quellary

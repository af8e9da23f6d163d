/*
 * Checks text against UTF-8 one sequence at a time and deals with the bytes that do not fit.
 * validSequenceLength alone decides what is valid: both text-cleaning functions walk through it by
 * way of withStrayBytes and differ only in what they write for a stray byte, while codePointAt
 * uses it to find the bytes to decode.
 */
#include "report/utf8_text.h"

#include <cstddef>
#include <cstdint>

namespace quellary {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool isContinuation(std::uint8_t byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at the start of text, or 0 when it does not start with one.
std::size_t validSequenceLength(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    // Reads a byte at once, so text must not be empty.
    const std::uint8_t lead = byte(0);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    // The range the second byte must fall in rules out overlong forms, surrogates and code points
    // above U+10FFFF.
    std::uint8_t secondLow = 0x80;
    std::uint8_t secondHigh = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After E0 a lower second byte would be overlong, and after ED a higher one a surrogate:
        // ED A0 80 would be U+D800.
        if (lead == 0xE0)
            secondLow = 0xA0;
        else if (lead == 0xED)
            secondHigh = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            secondLow = 0x90;
        else if (lead == 0xF4)
            secondHigh = 0x8F;
    } else {
        return 0;
    }
    // The size is tested first, so a sequence cut off at the end is never read past it.
    if (text.size() < length || byte(1) < secondLow || byte(1) > secondHigh)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (!isContinuation(byte(i)))
            return 0;
    }
    return length;
}

// text with each byte outside a valid sequence replaced by stray(byte).
template <typename Stray> std::string withStrayBytes(std::string_view text, Stray stray)
{
    std::string result;
    result.reserve(text.size());
    while (!text.empty()) {
        const std::size_t length = validSequenceLength(text);
        if (length == 0) {
            stray(result, static_cast<std::uint8_t>(text.front()));
            // Drops one byte only, so a good character right after is kept: E2 82 41 gives two
            // strays, then A.
            text.remove_prefix(1);
        } else {
            result += text.substr(0, length);
            text.remove_prefix(length);
        }
    }
    return result;
}

} // namespace

std::string validUtf8(std::string_view text)
{
    return withStrayBytes(text, [](std::string& out, std::uint8_t) { out += kReplacement; });
}

Utf8CodePoint codePointAt(std::string_view validText, std::size_t at)
{
    const std::string_view rest = validText.substr(at);
    const std::size_t length = validSequenceLength(rest);
    if (length == 0)
        return {0xFFFD, 1};
    const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<std::uint8_t>(rest[i])); };
    if (length == 1)
        return {byte(0), 1};
    // Indexed by length. For E2 82 AC the lead gives 2, then 0x82, then 0x20AC.
    constexpr std::uint8_t kLeadBits[] = {0, 0, 0x1F, 0x0F, 0x07};
    char32_t value = byte(0) & kLeadBits[length];
    for (std::size_t i = 1; i < length; ++i)
        value = (value << 6) | (byte(i) & 0x3F);
    return {value, length};
}

bool isNonCharacter(char32_t c)
{
    // The mask drops the plane and the lowest bit, so U+1FFFE and U+1FFFF both match.
    return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
}

std::string utf8WithByteEscapes(std::string_view text)
{
    return withStrayBytes(text, [](std::string& out, std::uint8_t byte) {
        constexpr std::string_view kDigits = "0123456789ABCDEF";
        out += "\\x";
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0x0F];
    });
}

} // namespace quellary

/*
 * Converts between UTF-16 and two byte forms: UTF-8 extended to carry lone surrogates, and plain
 * little-endian units. The UTF-8 direction goes through code points: one function decodes a single
 * form and moves the caller's position, two others append a code point as UTF-8 or UTF-16, and the
 * whole-text functions loop over them. The little-endian pair copies units without looking at
 * surrogates.
 */
#include "text/utf16.h"

namespace quellary {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

} // namespace

// The caller must pass a position inside bytes, since the lead byte is read without a check.
std::optional<char32_t> decodeUtf8At(std::string_view bytes, std::size_t& at, bool surrogatesAllowed)
{
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byteAt(at);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    std::size_t length = 0;
    char32_t codePoint = 0;
    // The smallest and largest second byte keep out overlong forms, values beyond U+10FFFF and,
    // unless allowed, surrogates.
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    // Bytes 80 to BF only continue a form, C0 and C1 could only begin overlong ones, and F5
    // upwards would exceed U+10FFFF, so no branch accepts them as a lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        if (lead == 0xE0) {
            secondLow = 0xA0;
        } else if (lead == 0xED && !surrogatesAllowed) {
            secondHigh = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        if (lead == 0xF0) {
            secondLow = 0x90;
        } else if (lead == 0xF4) {
            secondHigh = 0x8F;
        }
    } else {
        return std::nullopt;
    }
    // The length test must come first: it keeps the reads of the second byte, and those in the
    // loop below, inside the text.
    if (bytes.size() - at < length || byteAt(at + 1) < secondLow || byteAt(at + 1) > secondHigh) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (!isContinuation(byteAt(at + i))) {
            return std::nullopt;
        }
        // Each continuation byte adds six bits: E2 82 AC starts as 2, becomes 82 and ends as
        // U+20AC.
        codePoint = (codePoint << 6) | (byteAt(at + i) & 0x3F);
    }
    at += length;
    return codePoint;
}

void appendUtf8(std::string& out, char32_t codePoint)
{
    const auto put = [&out](char32_t bits) { out += static_cast<char>(bits); };
    if (codePoint < 0x80) {
        put(codePoint);
    } else if (codePoint < 0x800) {
        put(0xC0 | (codePoint >> 6));
        put(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        put(0xE0 | (codePoint >> 12));
        put(0x80 | ((codePoint >> 6) & 0x3F));
        put(0x80 | (codePoint & 0x3F));
    } else {
        put(0xF0 | (codePoint >> 18));
        put(0x80 | ((codePoint >> 12) & 0x3F));
        put(0x80 | ((codePoint >> 6) & 0x3F));
        put(0x80 | (codePoint & 0x3F));
    }
}

void appendUtf16(std::u16string& out, char32_t codePoint)
{
    if (codePoint < 0x10000) {
        out += static_cast<char16_t>(codePoint);
        return;
    }
    // U+1F600 leaves the offset F600, whose upper bits 3D give D83D and whose lower ten bits 200
    // give DE00.
    const char32_t offset = codePoint - 0x10000;
    out += static_cast<char16_t>(0xD800 + (offset >> 10));
    out += static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
}

std::string wtf8FromUtf16(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // Only a high surrogate directly followed by a low one is joined; any other surrogate is
        // written by itself in three bytes.
        if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            appendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            ++i;
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

std::u16string utf16FromWtf8(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        if (const auto codePoint = decodeUtf8At(text, at, true)) {
            appendUtf16(out, *codePoint);
        } else {
            out += static_cast<char16_t>(kReplacement);
            // Moves on by a single byte, so decoding resumes at the next possible lead; a cut-off
            // E2 82 at the end gives two U+FFFD.
            ++at;
        }
    }
    return out;
}

std::string littleEndianBytes(std::u16string_view text)
{
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

std::u16string utf16FromLittleEndian(std::string_view bytes)
{
    std::u16string text;
    text.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // Without the casts to unsigned char, a byte of 80 or more could be sign-extended where
        // char is signed and spoil the other half of the unit.
        text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                      (static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    return text;
}

} // namespace quellary

#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quellary {

// UTF-16 text as 8-bit text that the settings-file parser reads like any other: UTF-8, with a
// surrogate that is not part of a pair written the way UTF-8 would write its code point (three
// bytes), so that any sequence of UTF-16 units converts and comes back unchanged.
std::string wtf8FromUtf16(std::u16string_view text);

// The reverse of wtf8FromUtf16. Each byte that does not start such a form becomes U+FFFD.
std::u16string utf16FromWtf8(std::string_view text);

// The UTF-16 units of text as little-endian bytes.
std::string littleEndianBytes(std::u16string_view text);

// The UTF-16 units of little-endian bytes; an odd last byte is ignored.
std::u16string utf16FromLittleEndian(std::string_view bytes);

// The code point whose UTF-8 form starts at bytes[at], moving at past it; none, with at left
// alone, when no valid form starts there. Surrogates (U+D800 to U+DFFF) are not valid UTF-8;
// with surrogatesAllowed they decode like other code points, as wtf8FromUtf16 writes them.
std::optional<char32_t> decodeUtf8At(std::string_view bytes, std::size_t& at, bool surrogatesAllowed);

// Appends the UTF-8 form of codePoint (a surrogate too, in three bytes).
void appendUtf8(std::string& out, char32_t codePoint);

// Appends codePoint as one UTF-16 unit, or two (a surrogate pair) beyond U+FFFF.
void appendUtf16(std::u16string& out, char32_t codePoint);

} // namespace quellary

#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quellary {

// text unchanged when it is valid UTF-8 (RFC 3629: no overlong forms, no surrogates, nothing above
// U+10FFFF); otherwise each byte that is not part of a valid sequence becomes U+FFFD. Host texts
// can be any bytes (on Windows they are in the system's code page), while JSON and the Prometheus
// format carry UTF-8 only.
std::string validUtf8(std::string_view text);

// text unchanged when it is valid UTF-8; otherwise each byte that is not part of a valid sequence
// becomes the four characters \xHH (upper-case hexadecimal), so texts that differ only in such
// bytes stay different. Only a text that holds such an escape already can meet another.
std::string utf8WithByteEscapes(std::string_view text);

// One code point of a text and the bytes it takes.
struct Utf8CodePoint {
    char32_t value;
    std::size_t length;
};

// The code point that starts at validText[at]; a byte outside a valid sequence reads as U+FFFD of
// length 1. at must be inside validText.
Utf8CodePoint codePointAt(std::string_view validText, std::size_t at);

// U+FDD0..U+FDEF and the last two code points of every plane (U+FFFE, U+FFFF, U+1FFFE, ...):
// never characters, which HTML calls a parse error and XML 1.0 does not allow beyond U+FFFD.
bool isNonCharacter(char32_t c);

} // namespace quellary

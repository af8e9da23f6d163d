#pragma once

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

} // namespace quellary

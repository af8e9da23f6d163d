#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quellary {

// Letter case of ASCII only: host texts and settings names are compared the way the user sees
// them typed, not by locale, and bytes beyond ASCII are compared as they are.

namespace detail {
// Every byte in lower case: a look-up, so that comparing names costs no branch per letter.
inline constexpr auto kLowerAscii = [] {
    std::array<char, 256> table{};
    for (int i = 0; i < 256; ++i) {
        table[static_cast<std::size_t>(i)] = static_cast<char>(i >= 'A' && i <= 'Z' ? i - 'A' + 'a' : i);
    }
    return table;
}();
} // namespace detail

// c in lower case when it is an ASCII capital letter; otherwise c.
constexpr char lowerAscii(char c)
{
    return detail::kLowerAscii[static_cast<unsigned char>(c)];
}

// text with every ASCII capital letter in lower case.
std::string lowerAsciiText(std::string_view text);

// True when both texts are equal as a whole, letters compared without regard to case.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// True when an entry of texts equals text as a whole without regard to case.
bool containsIgnoringCase(const std::vector<std::string>& texts, std::string_view text);

} // namespace quellary

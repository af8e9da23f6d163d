#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quellary {

// Letter case of ASCII only: host texts and settings names are compared the way the user sees
// them typed, not by locale, and bytes beyond ASCII are compared as they are.

// c in lower case when it is an ASCII capital letter; otherwise c.
char lowerAscii(char c);

// text with every ASCII capital letter in lower case.
std::string lowerAsciiText(std::string_view text);

// True when both texts are equal as a whole, letters compared without regard to case.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// True when an entry of texts equals text as a whole without regard to case.
bool containsIgnoringCase(const std::vector<std::string>& texts, std::string_view text);

} // namespace quellary

#pragma once

#include "text/letter_case.h"

#include <cstddef>
#include <string_view>

namespace quellary {

// Hash and equality for map keys compared without regard to ASCII letter case, so a table can
// be keyed by views into the text it was read from instead of lower-case copies. Transparent:
// a table keyed by std::string can be searched with a std::string_view.
struct AsciiCaseHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept
    {
        std::size_t hash = 14695981039346656037ull; // FNV-1a
        for (const char c : text) {
            hash = (hash ^ static_cast<unsigned char>(lowerAscii(c))) * 1099511628211ull;
        }
        return hash;
    }
};

struct AsciiCaseEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return equalsIgnoringCase(a, b); }
};

} // namespace quellary

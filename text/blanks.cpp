/*
 * Trims by narrowing the view without a copy, so the result points into the caller's text and must
 * not outlive it.
 */
#include "text/blanks.h"

namespace quellary {

std::string_view trimBlanks(std::string_view text)
{
    constexpr std::string_view kBlanks = " \t";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        // All blanks or empty: an empty view at the end of text.
        return text.substr(text.size());
    }
    const std::size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

} // namespace quellary

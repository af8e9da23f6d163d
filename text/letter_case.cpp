/*
 * Compares and converts text byte by byte through the lowerAscii table, so neither locale nor
 * multi-byte characters play a part.
 */
#include "text/letter_case.h"

#include <algorithm>

namespace quellary {

std::string lowerAsciiText(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), lowerAscii);
    return lower;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // With both ends given, std::equal returns false for texts of different length instead of
    // reading past the shorter one.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

bool containsIgnoringCase(const std::vector<std::string>& texts, std::string_view text)
{
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& entry) { return equalsIgnoringCase(entry, text); });
}

} // namespace quellary

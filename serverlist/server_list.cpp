#include "serverlist/server_list.h"

#include <algorithm>
#include <unordered_set>

namespace quellary {

namespace {

// ASCII only: host texts are compared the way the user sees them typed, not by locale.
char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowerAsciiText(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), lowerAscii);
    return lower;
}

} // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

bool appendUnique(std::vector<std::string>& list, const std::string& text)
{
    const bool present = std::any_of(
        list.begin(), list.end(), [&](const std::string& entry) { return equalsIgnoringCase(entry, text); });
    if (present) {
        return false;
    }
    list.push_back(text);
    return true;
}

std::vector<std::string> withoutRepeats(const std::vector<std::string>& list)
{
    std::vector<std::string> kept;
    std::unordered_set<std::string> seen;
    for (const std::string& entry : list) {
        if (seen.insert(lowerAsciiText(entry)).second)
            kept.push_back(entry);
    }
    return kept;
}

} // namespace quellary

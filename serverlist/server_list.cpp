#include "serverlist/server_list.h"

#include <algorithm>

namespace quellary {

namespace {

// ASCII only: host texts are compared the way the user sees them typed, not by locale.
char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

bool appendUnique(std::vector<std::string>& list, const std::string& text)
{
    const bool present = std::any_of(list.begin(), list.end(),
                                     [&](const std::string& entry) { return equalsIgnoringCase(entry, text); });
    if (present) {
        return false;
    }
    list.push_back(text);
    return true;
}

} // namespace quellary

#include "serverlist/server_list.h"

#include "text/letter_case.h"

#include <unordered_set>

namespace quellary {

bool appendUnique(std::vector<std::string>& list, const std::string& text)
{
    if (containsIgnoringCase(list, text)) {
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

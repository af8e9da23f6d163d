/*
 * Converts host numbers to key names and back; the way back accepts just the spellings written for
 * 1 to 2147483647, letter case aside.
 */
#include "serverlist/server_key.h"

#include "text/letter_case.h"

#include <limits>

namespace quellary {

namespace {

constexpr std::string_view kPrefix = "srv";

} // namespace

std::string serverKeyName(std::int64_t index)
{
    return std::string(kPrefix) + std::to_string(index);
}

std::optional<std::int32_t> serverKeyIndex(std::string_view name)
{
    // A bare "srv" stops here too, so digits below is not empty and front() is valid.
    if (name.size() <= kPrefix.size() || lowerAsciiText(name.substr(0, kPrefix.size())) != kPrefix) {
        return std::nullopt;
    }
    const std::string_view digits = name.substr(kPrefix.size());
    if (digits.front() == '0') {
        return std::nullopt;
    }
    std::int64_t index = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        index = index * 10 + (c - '0');
        // Checked after each digit, so index never exceeds 21474836479 and cannot overflow 64
        // bits, however long the name.
        if (index > std::numeric_limits<std::int32_t>::max()) {
            return std::nullopt;
        }
    }
    return static_cast<std::int32_t>(index);
}

} // namespace quellary

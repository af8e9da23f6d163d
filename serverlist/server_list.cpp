#include "serverlist/server_list.h"

#include "text/letter_case.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string_view>
#include <utility>

namespace quellary {

namespace {

// FNV-1a over the lower-case bytes, so texts equal without regard to case hash alike without
// a lower-case copy of each.
struct HashIgnoringCase {
    std::size_t operator()(std::string_view text) const
    {
        std::uint64_t hash = 14695981039346656037ull;
        for (const char c : text) {
            hash = (hash ^ static_cast<unsigned char>(lowerAscii(c))) * 1099511628211ull;
        }
        return static_cast<std::size_t>(hash);
    }
};

} // namespace

bool appendUnique(std::vector<std::string>& list, const std::string& text)
{
    if (containsIgnoringCase(list, text)) {
        return false;
    }
    list.push_back(text);
    return true;
}

std::vector<std::string> withoutRepeats(std::vector<std::string> list)
{
    // An open-addressing table of entry numbers: no allocation per entry, which on a long
    // hand-edited list costs more than all the rest of a load.
    const std::size_t slotCount = std::bit_ceil(std::max<std::size_t>(16, list.size() * 2));
    constexpr std::size_t kFree = 0; // slots hold entry number + 1
    std::vector<std::size_t> slots(slotCount, kFree);
    std::vector<bool> keep(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        std::size_t slot = HashIgnoringCase{}(list[i]) & (slotCount - 1);
        bool repeat = false;
        while (slots[slot] != kFree && !repeat) {
            repeat = equalsIgnoringCase(list[slots[slot] - 1], list[i]);
            slot = (slot + 1) & (slotCount - 1);
        }
        if (!repeat) {
            slots[slot] = i + 1;
            keep[i] = true;
        }
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (keep[i]) {
            if (kept != i) {
                list[kept] = std::move(list[i]);
            }
            ++kept;
        }
    }
    list.resize(kept);
    return list;
}

} // namespace quellary

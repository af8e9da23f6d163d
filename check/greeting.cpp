/*
 * Writes bytes as hex text through a digit table, high half first.
 */
#include "check/greeting.h"

namespace quellary {

std::string greetingDump(std::span<const std::uint8_t> greeting)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string dump;
    // Five characters a byte, blank included; the first has no blank, so one is spare.
    dump.reserve(greeting.size() * 5);
    for (std::uint8_t byte : greeting) {
        if (!dump.empty())
            dump += ' ';
        dump += "0x";
        dump += kDigits[byte >> 4];
        dump += kDigits[byte & 0x0F];
    }
    return dump;
}

} // namespace quellary

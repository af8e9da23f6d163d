/*
 * Turns a host text that spells out an IPv4 address into its four bytes: the local name is tried
 * first, then the text is split at full stops and each part read as a number.
 */
#include "check/host_address.h"

#include "text/integer_text.h"
#include "text/letter_case.h"

#include <vector>

namespace quellary {
namespace {

std::vector<std::string_view> splitAtFullStops(std::string_view text)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t stop = text.find('.', start);
        // Empty parts are kept: "1.2.3.4." gives five parts, the last one empty, and so fails the
        // count of four in dottedAddressOf.
        parts.push_back(text.substr(start, stop == std::string_view::npos ? stop : stop - start));
        if (stop == std::string_view::npos)
            return parts;
        start = stop + 1;
    }
}

std::optional<Ipv4Address> dottedAddressOf(std::string_view text)
{
    const std::vector<std::string_view> parts = splitAtFullStops(text);
    if (parts.size() != 4)
        return std::nullopt;
    Ipv4Address address{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::optional<std::int32_t> value = readIntegerText(parts[i]);
        // Checked before the cast below, which would turn 256 into 0.
        if (!value || *value < 0 || *value > 255)
            return std::nullopt;
        address[i] = static_cast<std::uint8_t>(*value);
    }
    return address;
}

} // namespace

std::optional<Ipv4Address> literalAddressOf(std::string_view hostText)
{
    if (equalsIgnoringCase(hostText, "LOCALHOST"))
        return Ipv4Address{127, 0, 0, 1};
    return dottedAddressOf(hostText);
}

} // namespace quellary

/*
 * Turns the --allow values into address ranges and host names, then tests targets against them.
 * Addresses are compared as 32-bit numbers under a prefix mask, names through sameHostName, and
 * one match of either kind is enough. Parsing is all or nothing: the first bad entry discards the
 * whole list, so a caller never gets a partly read one.
 */
#include "app/exporter/allow_list.h"

#include "app/exporter/probe_target.h"
#include "app/exporter/small_decimal.h"
#include "text/blanks.h"

namespace quellary {
namespace {

std::uint32_t toNumber(const Ipv4Address& address)
{
    return (std::uint32_t{address[0]} << 24) | (std::uint32_t{address[1]} << 16) |
        (std::uint32_t{address[2]} << 8) | std::uint32_t{address[3]};
}

Ipv4Address fromNumber(std::uint32_t number)
{
    return {static_cast<std::uint8_t>(number >> 24), static_cast<std::uint8_t>(number >> 16),
            static_cast<std::uint8_t>(number >> 8), static_cast<std::uint8_t>(number)};
}

std::uint32_t maskOf(int prefixLength)
{
    // Prefix 0 needs its own case, since shifting a 32-bit value by 32 is undefined. Prefix 8
    // shifts by 24 and gives 0xFF000000.
    return prefixLength == 0 ? 0 : ~std::uint32_t{0} << (32 - prefixLength);
}

// The entry quoted for an error message, cut short and with anything unprintable replaced.
std::string quotedForMessage(std::string_view entry)
{
    constexpr std::size_t kShown = 60;
    std::string shown = "\"";
    for (std::size_t i = 0; i < entry.size() && i < kShown; ++i) {
        const char c = entry[i];
        shown += (c >= 0x20 && c < 0x7f) ? c : '?';
    }
    if (entry.size() > kShown)
        shown += "...";
    return shown + "\"";
}

} // namespace

bool Ipv4Range::contains(const Ipv4Address& address) const
{
    const std::uint32_t mask = maskOf(prefixLength);
    // Both sides are masked, so a range filled in by hand with host bits set still matches its
    // whole network.
    return (toNumber(address) & mask) == (toNumber(network) & mask);
}

std::string Ipv4Range::text() const
{
    return std::to_string(network[0]) + "." + std::to_string(network[1]) + "." + std::to_string(network[2]) +
        "." + std::to_string(network[3]) + "/" + std::to_string(prefixLength);
}

std::optional<Ipv4Address> parseDottedAddress(std::string_view text)
{
    Ipv4Address address{};
    for (std::size_t part = 0; part < 4; ++part) {
        // The last part takes all that is left, so for "1.2.3.4.5" smallDecimal is handed "4.5"
        // and the tail is not silently dropped.
        const std::size_t stop = part == 3 ? text.size() : text.find('.');
        if (stop == std::string_view::npos)
            return std::nullopt;
        const std::optional<int> value = smallDecimal(text.substr(0, stop), 3);
        if (!value || *value > 255)
            return std::nullopt;
        address[part] = static_cast<std::uint8_t>(*value);
        text.remove_prefix(part == 3 ? stop : stop + 1);
    }
    return address;
}

std::optional<Ipv4Range> parseIpv4Range(std::string_view text)
{
    const std::size_t slash = text.find('/');
    // Without a slash the position is npos, and substr then takes the whole text.
    const std::optional<Ipv4Address> address = parseDottedAddress(text.substr(0, slash));
    if (!address)
        return std::nullopt;
    int prefixLength = 32;
    if (slash != std::string_view::npos) {
        const std::optional<int> length = smallDecimal(text.substr(slash + 1), 2);
        if (!length || *length > 32)
            return std::nullopt;
        prefixLength = *length;
    }
    return Ipv4Range{fromNumber(toNumber(*address) & maskOf(prefixLength)), prefixLength};
}

std::optional<AllowList> AllowList::parse(const std::vector<std::string>& values, std::string& error)
{
    AllowList list;
    for (const std::string& value : values) {
        std::string_view rest = value;
        for (;;) {
            const std::size_t comma = rest.find(',');
            const std::string_view entry = trimBlanks(rest.substr(0, comma));
            // Catches "a,,b", a trailing comma and a wholly blank value. Skipping them instead
            // could leave the list empty, and an empty list allows every target.
            if (entry.empty()) {
                error = "--allow has an empty entry";
                return std::nullopt;
            }
            // Ranges are tried first, so text that reads as an address is stored as a range and
            // never as a name.
            if (const std::optional<Ipv4Range> range = parseIpv4Range(entry))
                list.m_ranges.push_back(*range);
            else if (isPlainHostName(entry))
                list.m_names.emplace_back(entry);
            else {
                error = "--allow " + quotedForMessage(entry) +
                    " is neither an IPv4 range (10.0.0.0/8), an IPv4 address nor a plain host name";
                return std::nullopt;
            }
            if (comma == std::string_view::npos)
                break;
            rest.remove_prefix(comma + 1);
        }
    }
    return list;
}

bool AllowList::allows(std::string_view target, const std::optional<Ipv4Address>& address) const
{
    if (empty())
        return true;
    // A target without an address skips the ranges and can match by name only. One with an address
    // that no range holds still gets the name test below.
    if (address) {
        for (const Ipv4Range& range : m_ranges) {
            if (range.contains(*address))
                return true;
        }
    }
    for (const std::string& name : m_names) {
        if (sameHostName(name, target))
            return true;
    }
    return false;
}

std::vector<std::string> AllowList::entries() const
{
    std::vector<std::string> shown;
    for (const Ipv4Range& range : m_ranges)
        shown.push_back(range.text());
    shown.insert(shown.end(), m_names.begin(), m_names.end());
    return shown;
}

} // namespace quellary

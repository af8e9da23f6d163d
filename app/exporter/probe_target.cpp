#include "app/exporter/probe_target.h"

namespace quellary {
namespace {

constexpr std::size_t kMaxHostNameLength = 253;
constexpr std::size_t kMaxLabelLength = 63;

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
char lowerCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isLabel(std::string_view label)
{
    if (label.empty() || label.size() > kMaxLabelLength || label.front() == '-' || label.back() == '-')
        return false;
    for (const char c : label) {
        if (!isLetter(c) && !isDigit(c) && c != '-')
            return false;
    }
    return true;
}

std::string_view withoutFinalStop(std::string_view name)
{
    if (!name.empty() && name.back() == '.')
        name.remove_suffix(1);
    return name;
}

bool onlyDigitsAndStops(std::string_view text)
{
    for (const char c : text) {
        if (!isDigit(c) && c != '.')
            return false;
    }
    return true;
}

// Four parts of one to three digits between full stops, none with a leading zero: the one form
// of an address that every resolver and the check read alike.
bool isPlainDottedDecimal(std::string_view text)
{
    std::size_t parts = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t stop = text.find('.', start);
        const std::string_view part =
            text.substr(start, stop == std::string_view::npos ? stop : stop - start);
        if (part.empty() || part.size() > 3 || (part.size() > 1 && part.front() == '0'))
            return false;
        ++parts;
        if (stop == std::string_view::npos)
            break;
        start = stop + 1;
    }
    return parts == 4;
}

bool hasLocationParts(std::string_view text)
{
    return text.find_first_of(":/?#@[]\\") != std::string_view::npos;
}

} // namespace

bool isPlainHostName(std::string_view text)
{
    const std::string_view name = withoutFinalStop(text);
    if (name.empty() || name.size() > kMaxHostNameLength)
        return false;
    std::size_t start = 0;
    std::string_view label;
    for (;;) {
        const std::size_t stop = name.find('.', start);
        label = name.substr(start, stop == std::string_view::npos ? stop : stop - start);
        if (!isLabel(label))
            return false;
        if (stop == std::string_view::npos)
            break;
        start = stop + 1;
    }
    // A last label that starts with a letter is never a number to any resolver, so "127.1" or
    // "0x7f.1" cannot slip through as names.
    return isLetter(label.front());
}

bool sameHostName(std::string_view a, std::string_view b)
{
    a = withoutFinalStop(a);
    b = withoutFinalStop(b);
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerCase(a[i]) != lowerCase(b[i]))
            return false;
    }
    return true;
}

TargetReading readTarget(std::string_view target)
{
    if (target.empty())
        return {"target is missing: ask for /probe?target=HOST", std::nullopt};
    if (target.size() > kMaxTargetLength)
        return {"target is longer than 2,047 characters", std::nullopt};
    const std::optional<Ipv4Address> address = literalAddressOf(target);
    if (onlyDigitsAndStops(target)) {
        if (!address || !isPlainDottedDecimal(target))
            return {"target is not a valid IPv4 address (four numbers from 0 to 255 between full stops)",
                    std::nullopt};
        return {{}, address};
    }
    if (isPlainHostName(target)) {
        // The check reads hexadecimal parts ("x7f.0.0.x1"): such a name would be probed as an address.
        if (address && !sameHostName(target, "localhost"))
            return {"target is not a host name or an IPv4 address", std::nullopt};
        return {{}, address}; // "localhost" is an address to the check
    }
    if (hasLocationParts(target))
        return {"target must be a bare host name or IPv4 address: no scheme, port or path (the exporter "
                "probes ports 2106 and 7777 itself)",
                std::nullopt};
    return {"target is not a host name or an IPv4 address", std::nullopt};
}

} // namespace quellary

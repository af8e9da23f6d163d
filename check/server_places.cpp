#include "check/server_places.h"

#include <algorithm>
#include <charconv>

namespace quellary {

std::optional<std::uint16_t> portOf(std::string_view text)
{
    if (text.empty() || text.size() > 5 || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    unsigned value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    if (value == 0 || value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

std::optional<HostAndPort> hostAndPortOf(std::string_view text, std::uint16_t defaultPort, std::string& error)
{
    const std::size_t colon = text.find(':');
    const std::string_view host = text.substr(0, colon);
    if (host.empty()) {
        error = "expected HOST or HOST:PORT, with a host before any colon";
        return std::nullopt;
    }
    if (std::ranges::any_of(host, [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7F; })) {
        error = "the host holds a space or a control character";
        return std::nullopt;
    }
    if (colon == std::string_view::npos)
        return HostAndPort{std::string(host), defaultPort};
    const std::optional<std::uint16_t> port = portOf(text.substr(colon + 1));
    if (!port) {
        error = "the port after the colon must be a number from 1 to 65535";
        return std::nullopt;
    }
    return HostAndPort{std::string(host), *port};
}

} // namespace quellary

/*
 * Splits listen text at its last colon, checks the port first and the host's brackets second, and
 * gives nothing at the first rule broken; the way back only joins the two parts.
 */
#include "http/listen_address.h"

#include <algorithm>
#include <string>

namespace quellary {

std::optional<ListenAddress> parseListenAddress(std::string_view text)
{
    // The last colon, since an IPv6 host has colons of its own: "[::1]:9655" splits into "[::1]"
    // and "9655".
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    std::string_view host = text.substr(0, colon);
    const std::string_view digits = text.substr(colon + 1);
    // At most five digits, so stoi below gets 99999 at worst and cannot throw; a sign or a space
    // is refused here too.
    const bool decimal = !digits.empty() && digits.size() <= 5 &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!decimal)
        return std::nullopt;
    const int port = std::stoi(std::string(digits));
    if (port > 65535)
        return std::nullopt;

    ListenAddress address;
    address.port = port;
    if (!host.empty() && host.front() == '[') {
        if (host.size() < 3 || host.back() != ']')
            return std::nullopt;
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string_view::npos)
        return std::nullopt; // an IPv6 address needs its brackets
    if (host.empty()) {
        address.host = "::";
        address.everyInterface = true;
    } else {
        address.host = host;
        address.everyInterface = host == "0.0.0.0" || host == "::";
    }
    return address;
}

std::string listenAddressText(const std::string& host, int port)
{
    const bool ipv6 = host.find(':') != std::string::npos;
    return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

} // namespace quellary

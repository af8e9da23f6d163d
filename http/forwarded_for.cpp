/*
 * Finds the client behind a chain of proxies by walking an X-Forwarded-For value from its right
 * end, with addresses brought to one form before the caller's trust test sees them.
 */
#include "http/forwarded_for.h"

#include "text/blanks.h"

#include <string>

namespace quellary {

namespace ip = boost::asio::ip;

ip::address plainAddress(const ip::address& address)
{
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return ip::make_address_v4(ip::v4_mapped, address.to_v6());
    return address;
}

std::optional<ip::address> forwardedClient(std::string_view forwardedFor,
                                           const std::function<bool(const ip::address&)>& trusted)
{
    std::string_view entry;
    while (!forwardedFor.empty()) {
        const std::size_t comma = forwardedFor.rfind(',');
        entry = trimBlanks(comma == std::string_view::npos ? forwardedFor : forwardedFor.substr(comma + 1));
        // Drops the entry just taken. With "A, B, C" and C alone trusted, B is returned and A is
        // not read, so a malformed A does no harm there.
        forwardedFor = comma == std::string_view::npos ? std::string_view() : forwardedFor.substr(0, comma);
        boost::system::error_code failure;
        const ip::address address = plainAddress(ip::make_address(std::string(entry), failure));
        if (failure)
            return std::nullopt;
        if (!trusted(address) || forwardedFor.empty())
            return address;
    }
    // Reached with an empty value alone: the loop returns at the leftmost entry, trusted or not.
    return std::nullopt;
}

} // namespace quellary

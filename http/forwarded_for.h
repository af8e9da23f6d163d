#pragma once

#include <boost/asio/ip/address.hpp>

#include <functional>
#include <optional>
#include <string_view>

namespace quellary {

// address as one would write it: an IPv4 address mapped into IPv6 ("::ffff:127.0.0.1") as
// IPv4, so that an IPv4 client counts as itself on a server listening on "::".
boost::asio::ip::address plainAddress(const boost::asio::ip::address& address);

// The client an X-Forwarded-For value names ("client, proxy1, proxy2", its fields joined by
// commas): the last address that is not trusted, read from the right; the first one when every
// one is trusted. Nothing when the value is empty or that entry is not an address.
std::optional<boost::asio::ip::address> forwardedClient(
    std::string_view forwardedFor, const std::function<bool(const boost::asio::ip::address&)>& trusted);

} // namespace quellary

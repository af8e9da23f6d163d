#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quellary {

inline constexpr std::uint16_t kLoginServerPort = 2106;
inline constexpr std::uint16_t kGameServerPort = 7777;

// Where a check finds a host's two servers: by default the login server on port 2106 and the game
// server on port 7777, both of the host's address.
struct ServerPlaces {
    std::uint16_t loginPort = kLoginServerPort;
    std::string gameHost; // empty: the login server's host
    std::uint16_t gamePort = kGameServerPort;

    // Both servers where they usually are.
    bool usual() const { return loginPort == kLoginServerPort && gameHost.empty() && gamePort == kGameServerPort; }
    bool operator==(const ServerPlaces&) const = default;
};

// A port number from 1 to 65535 written in decimal digits, or none.
std::optional<std::uint16_t> portOf(std::string_view text);

// A host and a port as written "HOST" or "HOST:PORT".
struct HostAndPort {
    std::string host;
    std::uint16_t port = 0;
};

// Reads "HOST" (the port then defaultPort) or "HOST:PORT". The host is a name or an IPv4 address:
// not empty, no colon, no space or control character. error tells what is wrong otherwise.
std::optional<HostAndPort> hostAndPortOf(std::string_view text, std::uint16_t defaultPort, std::string& error);

} // namespace quellary

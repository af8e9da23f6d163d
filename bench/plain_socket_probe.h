#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quellary::bench {

// The least a status check has to do, with plain blocking sockets and no checks beyond
// success: connect to the login server, read the length byte and the bytes it announces,
// close; connect to the game server, close. The yardstick the real run is measured against.
// Returns the greeting; throws std::runtime_error when a step fails.
std::vector<std::uint8_t> plainSocketProbe(const std::string& address, std::uint16_t loginPort,
                                           std::uint16_t gamePort);

} // namespace quellary::bench

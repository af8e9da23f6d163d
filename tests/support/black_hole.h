#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quellary::testkit {

// Listeners on ports 2106 and 7777 of address whose accept queues are full: a connection attempt
// to them hangs, as to a host that drops every packet. They stop when this object goes.
class BlackHole {
public:
    explicit BlackHole(const std::string& address);
    // The same on every address, each accept queue filled by fillersPerPort connections (one
    // fills it; more make sure): 2 + 2 * fillersPerPort files an address. Only on ports, when
    // given, so that another server may answer on the rest.
    BlackHole(const std::vector<std::string>& addresses, int fillersPerPort,
              const std::vector<std::uint16_t>& ports = {2106, 7777});
    ~BlackHole();
    BlackHole(const BlackHole&) = delete;
    BlackHole& operator=(const BlackHole&) = delete;

private:
    struct Listeners;
    std::unique_ptr<Listeners> m_listeners;
};

} // namespace quellary::testkit

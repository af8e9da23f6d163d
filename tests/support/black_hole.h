#pragma once

#include <memory>
#include <string>

namespace quellary::testkit {

// Listeners on ports 2106 and 7777 of address whose accept queues are full: a connection attempt
// to them hangs, as to a host that drops every packet. They stop when this object goes.
class BlackHole {
public:
    explicit BlackHole(const std::string& address);
    ~BlackHole();
    BlackHole(const BlackHole&) = delete;
    BlackHole& operator=(const BlackHole&) = delete;

private:
    struct Listeners;
    std::unique_ptr<Listeners> m_listeners;
};

} // namespace quellary::testkit

#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace quellary::bench {

// What one listening port of a host farm does.
struct FarmPort {
    std::uint16_t port = 0;
    std::vector<std::uint8_t> greeting; // sent right after accepting; empty sends nothing
    std::vector<std::uint8_t> answer;   // sent once, when the client's first bytes come
};

// How the farm ends a connection once the client has closed its side.
enum class FarmClose {
    // A reset: no closed connection is left waiting on either side, so however many connections
    // a run makes, neither side runs short of ports.
    Reset,
    // An orderly close, as most servers do: the client's end then waits a minute (TIME_WAIT)
    // holding its local port.
    Orderly,
};

// How many threads serve the ports.
enum class FarmThreads {
    One,        // one loop for every port: the farm costs less than the clients it serves
    OnePerPort, // a loop and thread for each port, for clients that make it work harder
};

// TCP servers on 0.0.0.0, so that every loopback address 127.x.y.z has them, for measuring
// checks of many hosts. Each connection gets its port's greeting and is closed once the client
// has closed its side. One thread on one event loop, doing the socket calls itself on readiness,
// so that it costs less than the clients it serves.
class HostFarm {
public:
    // Listens on every port; throws std::system_error when one cannot be listened on.
    explicit HostFarm(const std::vector<FarmPort>& ports, FarmClose close = FarmClose::Reset,
                      FarmThreads threads = FarmThreads::One);
    ~HostFarm();
    HostFarm(const HostFarm&) = delete;
    HostFarm& operator=(const HostFarm&) = delete;

    // Serves until the process gets SIGINT or SIGTERM, or longestLife has passed.
    void run(std::chrono::seconds longestLife);

    // Connections accepted so far, and bytes the clients sent (a status check sends none).
    std::uint64_t accepted() const;
    std::uint64_t bytesReceived() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace quellary::bench

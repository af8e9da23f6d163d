#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quellary::bench {

// A TCP server on a loopback address for benchmarks: it sends its greeting to every connection
// it accepts and, once the client has closed, resets the connection. The reset leaves no closed
// connection waiting on either side, so the client never runs short of local ports however many
// connections a benchmark makes. It stops in its destructor, or by itself after ten minutes.
class LoopbackServer {
public:
    LoopbackServer(const std::string& address, std::uint16_t port, std::vector<std::uint8_t> greeting);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Bytes the clients sent; a status check sends none.
    std::uint64_t bytesReceived() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The bytes of the first line of a hex text file (a captured greeting).
std::vector<std::uint8_t> greetingFromHexFile(const std::string& path);

} // namespace quellary::bench

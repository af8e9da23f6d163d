#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quellary::testkit {

// What a fake server does with each connection it accepts.
struct FakeServerScript {
    enum class Then { Hold, Close, Reset };

    std::vector<std::uint8_t> send;                 // sent right after accepting
    std::chrono::milliseconds pauseBetweenBytes{0}; // > 0 sends one byte at a time
    std::chrono::milliseconds pauseBeforeFirstByte{0};
    Then then = Then::Hold; // after sending: keep open, close, or reset
    // > 0 waits until the client has sent this many bytes before sending (a game server answers
    // the client's first packet).
    std::size_t sendAfterReceiving = 0;
};

// A TCP server on a loopback address for tests. It listens from construction, handles each
// connection with its script, counts what clients send, and stops in its destructor or by
// itself after a minute at most.
class FakeServer {
public:
    FakeServer(const std::string& address, std::uint16_t port, FakeServerScript script);
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    int connectionsAccepted() const;
    std::size_t bytesReceived() const;
    // What the clients sent, one entry per connection in the order they were accepted.
    std::vector<std::vector<std::uint8_t>> receivedByConnection() const;
    // How clients left: with an end of stream, or with a reset.
    int endsOfStreamSeen() const;
    int resetsSeen() const;
    // Waits (bounded) until at least count connections were accepted and closed by the client.
    bool waitForClosedConnections(int count, std::chrono::milliseconds limit) const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace quellary::testkit

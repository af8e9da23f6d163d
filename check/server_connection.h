#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quellary {

struct GameHandshakeOutcome;

// One connection at a time to a server of the host, as the status check run uses it: open,
// read the greeting (login server only), close. Failures throw SocketFailure with the message
// the log quotes.
class ServerConnection {
public:
    virtual ~ServerConnection() = default;

    // Opens a new connection to port of the host text, closing any connection that was open.
    virtual void open(const std::string& hostText, std::uint16_t port) = 0;
    // Reads the greeting: the length byte, then the bytes it announces. Returns every byte read,
    // length byte first.
    virtual std::vector<std::uint8_t> readGreeting() = 0;
    // Shuts the connection down for sending and closes it; does nothing when it is closed.
    virtual void close() noexcept = 0;
    // What the game server's handshake found, when the connection made one; a live run never
    // does (the window sends nothing).
    virtual const GameHandshakeOutcome* handshakeOutcome() const { return nullptr; }
};

} // namespace quellary

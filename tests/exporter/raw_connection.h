#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace quellary::testkit {

// A TCP client that writes any bytes, for requests no HTTP client would send.
class RawConnection {
public:
    RawConnection(const std::string& address, std::uint16_t port);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const;
    // Sends bytes; false when the peer is gone.
    bool send(const std::string& bytes);
    // Reads until the peer closes the connection, at most limit; false when it did not close.
    bool readUntilClosed(std::chrono::milliseconds limit, std::string& received);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace quellary::testkit

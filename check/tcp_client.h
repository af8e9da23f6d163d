#pragma once

#include "check/resolver.h"
#include "check/socket_failure.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quellary {

// Time limits and hooks of the TCP client.
struct TcpClientOptions {
    // The system's own connection attempt may wait far longer; this is the limit of ours.
    std::chrono::milliseconds connectTimeout{21000};
    // How long a read waits for its bytes.
    std::chrono::milliseconds readTimeout{10000};
    // How often whileWaiting runs during a blocking wait.
    std::chrono::milliseconds waitSlice{30};
    // Runs every waitSlice while the client waits for the resolver, a connection or bytes, so
    // that a window can keep painting. May be empty.
    std::function<void()> whileWaiting;
    // Resolves host names that are not literal addresses; null means the system's resolver.
    std::shared_ptr<Resolver> resolver;
};

// A blocking TCP client that never sends: open a connection, read exactly n bytes, close.
// Every failure throws SocketFailure with the message the log shows. A failed open leaves no
// socket open.
class TcpClient {
public:
    explicit TcpClient(TcpClientOptions options = {});
    ~TcpClient();
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    void setHost(std::string host);
    void setPort(std::uint16_t port);
    const std::string& host() const;
    std::uint16_t port() const;

    void setWhileWaiting(std::function<void()> whileWaiting);

    // Opens a new IPv4 connection to host and port; closes any connection that was open.
    void open();

    // Waits until count bytes have arrived and returns exactly those. Does nothing for count <= 0.
    std::vector<std::uint8_t> readExactly(int count);

    // Shuts the connection down for sending and closes it; does nothing when it is closed.
    void close() noexcept;

    bool isOpen() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace quellary

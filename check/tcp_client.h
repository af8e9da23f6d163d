#pragma once

#include "check/resolver.h"
#include "check/server_connection.h"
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
    // Resolving the host name and connecting, together. The system's own connection attempt may
    // wait far longer; this is the limit of ours.
    std::chrono::milliseconds connectTimeout{21000};
    // The whole greeting, from its first read to its last byte.
    std::chrono::milliseconds readTimeout{10000};
    // How often whileWaiting runs during a blocking wait.
    std::chrono::milliseconds waitSlice{30};
    // Runs every waitSlice while the client waits for the resolver, a connection or bytes, so
    // that its caller can keep its own work going (painting, say). May be empty.
    std::function<void()> whileWaiting;
    // Resolves host names that are not literal addresses; null means the system's resolver.
    std::shared_ptr<Resolver> resolver;
};

// A blocking TCP client that never sends, for a single run: the probe steps that the host
// checker runs concurrently, one at a time on the calling thread. Every failure throws
// SocketFailure with the message the log shows. A failed open leaves no socket open.
class TcpClient : public ServerConnection {
public:
    explicit TcpClient(TcpClientOptions options = {});
    ~TcpClient() override;
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    void open(const std::string& hostText, std::uint16_t port) override;
    std::vector<std::uint8_t> readGreeting() override;
    void close() noexcept override;

    bool isOpen() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace quellary

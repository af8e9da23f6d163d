#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quellary {

// Where a service listens.
struct ListenAddress {
    std::string host; // an address or name to bind; "::" or "0.0.0.0" for every interface
    int port = 0;     // 0: any free port
    bool everyInterface = false;
};

// Reads "HOST:PORT", "[IPV6]:PORT" or ":PORT" (every interface, as other exporters read it).
// Gives nothing when the text has no port, a port over 65535, or an empty bracketed host.
std::optional<ListenAddress> parseListenAddress(std::string_view text);

// "127.0.0.1:9655", "[::1]:9655".
std::string listenAddressText(const std::string& host, int port);

} // namespace quellary

/*
 * Makes one HTTP GET on a raw connection and splits the answer into status, headers and body. A
 * failed connection, send or read, or an answer without an HTTP/1.1 head, returns early with
 * status 0.
 */
#include "tests/status/http_fetch.h"

#include "tests/exporter/raw_connection.h"

#include <cctype>

namespace quellary::testkit {

Fetched fetch(const std::string& address, int port, const std::string& target,
              const std::vector<std::pair<std::string, std::string>>& headers)
{
    Fetched fetched;
    RawConnection connection(address, static_cast<std::uint16_t>(port));
    // Asking the server to close matters: the read below ends when the connection does.
    std::string request = "GET " + target + " HTTP/1.1\r\nHost: " + address + "\r\nConnection: close\r\n";
    for (const auto& [name, value] : headers)
        request += name + ": " + value + "\r\n";
    request += "\r\n";
    std::string received;
    if (!connection.connected() || !connection.send(request) ||
        !connection.readUntilClosed(std::chrono::seconds(10), received))
        return fetched;
    const std::size_t headEnd = received.find("\r\n\r\n");
    if (headEnd == std::string::npos || received.rfind("HTTP/1.1 ", 0) != 0)
        return fetched;
    // "HTTP/1.1 " is nine characters long, so the three status digits start at index 9.
    fetched.status = std::stoi(received.substr(9, 3));
    std::size_t at = received.find("\r\n") + 2;
    while (at < headEnd) {
        // For the last header this finds headEnd itself, and the step past it ends the loop.
        const std::size_t end = received.find("\r\n", at);
        const std::string line = received.substr(at, end - at);
        const std::size_t colon = line.find(':');
        std::string name = line.substr(0, colon);
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string value = colon == std::string::npos ? std::string() : line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ')
            value.erase(0, 1);
        // A header that comes twice keeps its last value.
        fetched.headers[name] = value;
        at = end + 2;
    }
    fetched.body = received.substr(headEnd + 4);
    return fetched;
}

} // namespace quellary::testkit

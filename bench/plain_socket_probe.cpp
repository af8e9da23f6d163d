/*
 * Makes one login exchange and one bare game connection in sequence, on blocking sockets.
 * Descriptors are plain integers, so each path, including the throwing ones, has to close what it
 * opened.
 */
#include "bench/plain_socket_probe.h"

#include <cerrno>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quellary::bench {
namespace {

int connectTo(const std::string& address, std::uint16_t port)
{
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &server.sin_addr) != 1)
        throw std::runtime_error("not an address: " + address);
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        throw std::runtime_error("socket failed");
    // The descriptor has no owner yet, so it is closed here before the throw, or it would leak.
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
        ::close(descriptor);
        throw std::runtime_error("connect failed");
    }
    return descriptor;
}

// Loops because recv may return fewer bytes than asked for. A return of 0 means the peer closed
// early and counts as failure; a call interrupted by a signal is repeated.
void readAll(int descriptor, std::uint8_t* into, std::size_t count)
{
    while (count > 0) {
        const ssize_t got = ::recv(descriptor, into, count, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            throw std::runtime_error("greeting cut short");
        into += got;
        count -= static_cast<std::size_t>(got);
    }
}

void closeConnection(int descriptor)
{
    ::shutdown(descriptor, SHUT_WR);
    ::close(descriptor);
}

} // namespace

std::vector<std::uint8_t> plainSocketProbe(const std::string& address, std::uint16_t loginPort,
                                           std::uint16_t gamePort)
{
    const int login = connectTo(address, loginPort);
    std::vector<std::uint8_t> greeting(1);
    try {
        readAll(login, greeting.data(), 1);
        // The length byte counts itself: 186 grows the buffer to 186, keeps the first byte and
        // reads 185 more. With 0 or 1 nothing more is read.
        if (greeting[0] > 1) {
            greeting.resize(greeting[0]);
            readAll(login, greeting.data() + 1, greeting.size() - 1);
        }
    } catch (...) {
        closeConnection(login);
        throw;
    }
    closeConnection(login);
    closeConnection(connectTo(address, gamePort));
    return greeting;
}

} // namespace quellary::bench

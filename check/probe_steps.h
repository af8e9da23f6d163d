#pragma once

// The steps of a probe as asynchronous operations on an io_context, written once and used both
// by the blocking TCP client of a single run and by the concurrent host checker. Each step
// has one deadline, kept by a timer of its own: when it passes, the step ends as timed out.

#include "check/host_address.h"
#include "check/probe_failure.h"
#include "check/resolver.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quellary::steps {

using Clock = std::chrono::steady_clock;

struct Lookup {
    std::optional<Ipv4Address> address;
    std::optional<ProbeFailure> failure; // set when address is not
    bool askedResolver = false;
};

// Finds the address of hostText: a literal address (or "localhost" in any case) at once, any
// other text through resolver on a lookup thread, or, when resolver is null, through the
// system's lookups: c-ares on io itself (no thread; a hosts-file name at once), or on Windows the
// system's resolver on a lookup thread. done runs once, from io, with the address or
// the failure; a lookup not answered by deadline ends as timed out, and one that has not started
// by then never starts. When too many lookups wait for a thread it ends at once as NotDone. io is
// held weakly, because a lookup the system never answers may outlive it; then done never runs.
// Returns a function that, called from io, ends the lookup without running done: a lookup not
// yet started then never starts.
std::function<void()> lookUpAddress(const std::shared_ptr<boost::asio::io_context>& io,
                                    std::shared_ptr<Resolver> resolver, const std::string& hostText,
                                    Clock::time_point deadline, std::function<void(Lookup)> done);

// When the system picks the local port.
enum class LocalPort {
    AtBind,    // bound to port 0 first: picked at once, unique among all of the machine's connections
    AtConnect, // not bound first: picked by the connect, once the server is known, so thousands of
               // checks at once can share ports across servers, and the socket costs no bind
};

// Opens socket as a new IPv4 socket on any local address and port, and connects it to server.
// done runs once: with no failure when connected; otherwise the socket is closed.
void connectSocket(boost::asio::ip::tcp::socket& socket, const boost::asio::ip::tcp::endpoint& server,
                   Clock::time_point deadline, std::function<void(std::optional<ProbeFailure>)> done,
                   LocalPort localPort = LocalPort::AtBind);

// Reads the greeting: the length byte, then the bytes it announces (none when it is 0 or 1), all
// by deadline. done runs once with the bytes, length byte first, or with the failure. A server
// that closes before the greeting is whole gives ProbeState::Closed.
void readGreeting(boost::asio::ip::tcp::socket& socket, Clock::time_point deadline,
                  std::function<void(std::optional<ProbeFailure>, std::vector<std::uint8_t>)> done);

// Ends every operation under way on the socket (each reports an error), leaving it open.
void cancelSocket(boost::asio::ip::tcp::socket& socket) noexcept;

// Closes the socket, ignoring the result; a closed socket stays as it is.
void closeSocket(boost::asio::ip::tcp::socket& socket) noexcept;

// Shuts the connection down for sending, then closes it, ignoring both results: the blocking
// client's close, step by step. On the wire it is the same as closeSocket.
void shutDownAndClose(boost::asio::ip::tcp::socket& socket) noexcept;

// Seconds from start to now.
double secondsSince(Clock::time_point start);

} // namespace quellary::steps

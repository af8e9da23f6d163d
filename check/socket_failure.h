#pragma once

#include "check/probe_failure.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <boost/system/error_code.hpp>

namespace quellary {

// A failure of a connection to a server. what() is the message the log quotes, for example
// "Socket Error # 10061\r\nConnection refused.".
class SocketFailure : public std::runtime_error {
public:
    explicit SocketFailure(ProbeFailure failure)
        : std::runtime_error(failure.message)
        , m_failure(std::move(failure))
    {
    }

    const ProbeFailure& failure() const { return m_failure; }

private:
    ProbeFailure m_failure;
};

inline constexpr const char* kCannotAllocateSocket = "Cannot allocate socket.";
inline constexpr const char* kCouldNotBindSocket =
    "Could not bind socket. Address and port are already in use.";
inline constexpr const char* kConnectionClosedGracefully = "Connection Closed Gracefully.";
inline constexpr int kConnectionTimedOut = 10060;

// The fixed text of a WinSock error number; empty for a number the table does not know.
std::string winsockErrorText(int winsockNumber);

// "Socket Error # " + number + CR LF + winsockErrorText(number).
std::string winsockErrorMessage(int winsockNumber);

// The WinSock number of a system or Asio error. On Windows the number passes through; elsewhere
// the system's errors map onto their WinSock counterparts. Nothing for an error without one.
std::optional<int> winsockNumberOf(const boost::system::error_code& error);

// The message of a failed socket operation: winsockErrorMessage of the mapped number, or, for an
// error with no WinSock counterpart, its number and the system's own text.
std::string socketErrorMessageOf(const boost::system::error_code& error);

// True for an error that says the program ran short of its own resources: too many open files
// (of the process or the system), no buffer space, no memory.
bool isResourceShortage(const boost::system::error_code& error);

// The failure of a socket operation: its state, WinSock number and message. A resource shortage
// is ProbeState::NotDone, with the system's words as its reason.
ProbeFailure probeFailureOf(const boost::system::error_code& error);

// A failure named by its WinSock number (a time limit of our own is 10060).
ProbeFailure probeFailureOfNumber(int winsockNumber);

// A failure with a fixed message and no number, such as kConnectionClosedGracefully.
ProbeFailure probeFailureWithMessage(ProbeState state, std::string message);

} // namespace quellary

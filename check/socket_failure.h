#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

namespace quellary {

// A failure of the TCP client. what() is the message the log quotes, for example
// "Socket Error # 10061\r\nConnection refused.".
class SocketFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kCannotAllocateSocket = "Cannot allocate socket.";
inline constexpr const char* kCouldNotBindSocket =
    "Could not bind socket. Address and port are already in use.";
inline constexpr const char* kConnectionClosedGracefully = "Connection Closed Gracefully.";

// The fixed text of a WinSock error number; empty for a number the table does not know.
std::string socketErrorText(int winsockNumber);

// "Socket Error # " + number + CR LF + socketErrorText(number).
std::string socketErrorMessage(int winsockNumber);

// The WinSock number of a system or Asio error. On Windows the number passes through; elsewhere
// the system's errors map onto their WinSock counterparts. Nothing for an error without one.
std::optional<int> winsockNumberOf(const std::error_code& error);

// The message of a failed socket operation: socketErrorMessage of the mapped number, or, for an
// error with no WinSock counterpart, its number and the system's own text.
std::string socketErrorMessageOf(const std::error_code& error);

} // namespace quellary

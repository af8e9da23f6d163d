#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

namespace quellary::steps {

// Opens socket as a new IPv4 TCP socket for a probe's asynchronous connect: non-blocking except
// on Windows, where Asio connects it. On Linux it is born non-blocking and close-on-exec, and
// Asio is told so: no ioctl per socket, and its close costs no epoll_ctl.
void openProbeSocket(boost::asio::ip::tcp::socket& socket, boost::system::error_code& error);

} // namespace quellary::steps

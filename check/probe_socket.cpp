#include "check/probe_socket.h"

#if defined(__linux__) && !defined(BOOST_ASIO_HAS_IO_URING_AS_DEFAULT)
#include <boost/asio/detail/socket_ops.hpp>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>
#define QUELLARY_SOCKET_BORN_NON_BLOCKING 1
#endif

namespace quellary::steps {

#ifdef QUELLARY_SOCKET_BORN_NON_BLOCKING
namespace {

// Asio has no public way to take a socket that is non-blocking already: non_blocking(true)
// always makes the ioctl, and an assigned socket is marked as possibly shared, so that its close
// first takes it out of epoll. The socket's state bits are reached through a derived class.
struct SocketState : boost::asio::ip::tcp::socket {
    static boost::asio::detail::socket_ops::state_type& of(boost::asio::ip::tcp::socket& socket)
    {
        return (socket.*(&SocketState::impl_)).get_implementation().state_;
    }
};

} // namespace

void openProbeSocket(boost::asio::ip::tcp::socket& socket, boost::system::error_code& error)
{
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        error = boost::system::error_code(errno, boost::asio::error::get_system_category());
        return;
    }
    socket.assign(boost::asio::ip::tcp::v4(), descriptor, error);
    if (error) {
        ::close(descriptor);
        return;
    }
    namespace ops = boost::asio::detail::socket_ops;
    // Made here and owned by this socket alone, and non-blocking as non_blocking(true) leaves it.
    SocketState::of(socket) = static_cast<ops::state_type>(
        (SocketState::of(socket) & ~ops::possible_dup) | ops::user_set_non_blocking);
}
#else
void openProbeSocket(boost::asio::ip::tcp::socket& socket, boost::system::error_code& error)
{
    socket.open(boost::asio::ip::tcp::v4(), error);
#ifndef _WIN32
    // The connect is the system's own non-blocking one; Windows connects through Asio.
    if (!error)
        socket.non_blocking(true, error);
    if (error) {
        boost::system::error_code ignored;
        socket.close(ignored);
    }
#endif
}
#endif

} // namespace quellary::steps

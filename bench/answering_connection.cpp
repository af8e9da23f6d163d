/*
 * Writes a greeting to one socket, then keeps reading and discarding until a read fails, and
 * closes. Each pending operation's handler holds a shared_ptr to the connection, so nobody else
 * has to keep it; in turn it must already be owned by a shared_ptr when answer() is called.
 */
#include "bench/answering_connection.h"

#include <boost/asio/write.hpp>

namespace quellary::bench {

AnsweringConnection::AnsweringConnection(boost::asio::io_context& io)
    : m_socket(io)
{
}

AnsweringConnection::AnsweringConnection(boost::asio::ip::tcp::socket socket)
    : m_socket(std::move(socket))
{
}

void AnsweringConnection::answer(const std::vector<std::uint8_t>& greeting,
                                 std::atomic<std::uint64_t>* received)
{
    m_received = received;
    // The write's result is not examined: drain() starts either way, and a failing read is what
    // ends the connection.
    boost::asio::async_write(m_socket, boost::asio::buffer(greeting),
                      [self = shared_from_this()](boost::system::error_code, std::size_t) { self->drain(); });
}

void AnsweringConnection::drain()
{
    m_socket.async_read_some(boost::asio::buffer(m_inbox),
                             [self = shared_from_this()](boost::system::error_code error, std::size_t count) {
                                 if (self->m_received)
                                     *self->m_received += count;
                                 if (!error) {
                                     self->drain();
                                     return;
                                 }
                                 boost::system::error_code ignored;
                                 // Must come before close(): lingering for zero seconds turns the
                                 // close into a reset.
                                 self->m_socket.set_option(boost::asio::socket_base::linger(true, 0), ignored);
                                 self->m_socket.close(ignored);
                             });
}

} // namespace quellary::bench

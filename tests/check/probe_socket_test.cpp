#include "check/probe_socket.h"

#include "tests/support/fake_server.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/read.hpp>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#endif

namespace quellary {
namespace {

using namespace std::chrono_literals;

// The socket is handed to Asio as a descriptor it did not open: Asio must still treat it as its
// own (non-blocking, closed by it) and its asynchronous operations must work on it.
TEST(ProbeSocket, IsNonBlockingAndWorksWithAsio)
{
    testkit::FakeServer server("127.0.1.60", 2106, {.send = {3, 7, 9}});
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    boost::system::error_code error;
    steps::openProbeSocket(socket, error);
    ASSERT_FALSE(error) << error.message();
    ASSERT_TRUE(socket.is_open());
#ifndef _WIN32
    EXPECT_TRUE(socket.non_blocking());
    EXPECT_NE(::fcntl(socket.native_handle(), F_GETFL) & O_NONBLOCK, 0);
    // A command started later (an alert's, say) does not inherit the connection.
    EXPECT_NE(::fcntl(socket.native_handle(), F_GETFD) & FD_CLOEXEC, 0);
#endif

    std::array<std::uint8_t, 3> greeting{};
    bool read = false;
    socket.async_connect({boost::asio::ip::make_address_v4("127.0.1.60"), 2106}, [&](boost::system::error_code connectError) {
        ASSERT_FALSE(connectError) << connectError.message();
        boost::asio::async_read(socket, boost::asio::buffer(greeting), [&](boost::system::error_code readError, std::size_t) {
            EXPECT_FALSE(readError) << readError.message();
            read = true;
        });
    });
    io.run_for(5s);
    EXPECT_TRUE(read);
    EXPECT_EQ(greeting, (std::array<std::uint8_t, 3>{3, 7, 9}));

    socket.close();
    EXPECT_FALSE(socket.is_open());
    ASSERT_TRUE(server.waitForClosedConnections(1, 5s));
    // A second socket opened on the same object after the close is a new one.
    steps::openProbeSocket(socket, error);
    EXPECT_FALSE(error) << error.message();
    EXPECT_TRUE(socket.is_open());
}

} // namespace
} // namespace quellary

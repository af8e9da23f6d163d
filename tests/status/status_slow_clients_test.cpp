// quellary-status against clients that open connections and never send a whole request: a
// client of the same address, and one of another, are still served, also when the slow ones
// take every place.

#include "tests/exporter/child_program.h"
#include "tests/support/http_client.h"
#include "tests/support/scratch_folder.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <memory>
#include <vector>

namespace quellary::status {
namespace {

namespace asio = boost::asio;
using testkit::ChildProgram;
using testkit::ScratchFolder;

constexpr const char* kServiceAddress = "127.0.186.10";
constexpr const char* kSlowAddress = "127.0.186.2";
constexpr const char* kOtherAddress = "127.0.186.3";

TEST(StatusSlowClients, SlowConnectionsLockNoOneOut)
{
    // The test's own sockets: some twelve hundred.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 4096);
    setrlimit(RLIMIT_NOFILE, &files);
    ASSERT_GE(files.rlim_cur, 1300u);

    ScratchFolder scratch;
    const auto config = scratch.path() / "status.toml";
    testkit::writeBytes(config, "interval = 60\n\n[[server]]\nname = \"Aden\"\nhost = \"127.0.186.1\"\n");
    ChildProgram service(QUELLARY_STATUS_PROGRAM,
                         {"--config", config.string(), "--listen", std::string(kServiceAddress) + ":0", "--database",
                          (scratch.path() / "history.sqlite").string()},
                         scratch.path() / "service.log");
    const int port = testkit::exporterPort(service, kServiceAddress);
    ASSERT_GT(port, 0) << service.output();

    asio::io_context io;
    std::vector<std::unique_ptr<asio::ip::tcp::socket>> slow;
    const asio::ip::tcp::endpoint serviceEnd(asio::ip::make_address(kServiceAddress), static_cast<unsigned short>(port));
    const auto openSlow = [&](const char* from, int count) {
        for (int i = 0; i < count; ++i) {
            auto socket = std::make_unique<asio::ip::tcp::socket>(io);
            socket->open(asio::ip::tcp::v4());
            socket->bind({asio::ip::make_address(from), 0});
            socket->connect(serviceEnd);
            asio::write(*socket, asio::buffer(std::string("GET / HTTP/1.1\r\nHost: x\r\n"))); // and no more
            slow.push_back(std::move(socket));
        }
    };
    const auto servedOf20 = [&](const char* from) {
        int served = 0;
        for (int i = 0; i < 20; ++i) {
            const auto reply = testkit::httpGet(kServiceAddress, port, "/healthz", {}, std::chrono::seconds(5), from);
            served += reply && reply->status == 200 ? 1 : 0;
        }
        return served;
    };
    openSlow(kSlowAddress, 1000);
    EXPECT_EQ(servedOf20(kSlowAddress), 20) << service.output();
    EXPECT_EQ(servedOf20(kOtherAddress), 20) << service.output();
    slow.clear();

    // More slow connections than places in all, from three addresses: a fourth is served.
    for (const char* from : {"127.0.186.4", "127.0.186.5", "127.0.186.6"})
        openSlow(from, 400);
    EXPECT_EQ(servedOf20("127.0.186.7"), 20) << service.output();
    slow.clear();
    EXPECT_EQ(service.stop(std::chrono::seconds(10)), 0) << service.output();
}

} // namespace
} // namespace quellary::status

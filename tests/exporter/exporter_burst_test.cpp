// quellary-exporter under a burst of probes of one host that drops every packet. POSIX only.

#include "tests/exporter/child_program.h"
#include "tests/support/black_hole.h"
#include "tests/support/fake_server.h"
#include "tests/support/http_client.h"
#include "tests/support/scratch_folder.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include <future>
#include <regex>
#include <thread>

namespace quellary {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testkit::ChildProgram;

constexpr const char* kExporterAddress = "127.0.68.1";
constexpr const char* kBlackHole = "127.0.68.2";
constexpr const char* kHealthyHost = "127.0.68.3";

// Probes of a black hole used to hold every slot while they waited for the address, one after
// the other, so a healthy host got 503; and a stop waited for them all.
TEST(ExporterBurstTest, HealthyHostIsProbedDuringABurstAndStopIsQuick)
{
    const testkit::ScratchFolder scratch;
    testkit::BlackHole blackHole(kBlackHole);
    testkit::FakeServer login(kHealthyHost, 2106, {.send = {0x03, 0xAB, 0x0C}});
    testkit::FakeServer game(kHealthyHost, 7777, {});
    ChildProgram exporter(
        QUELLARY_EXPORTER_PROGRAM,
        {"--web.listen-address", std::string(kExporterAddress) + ":0", "--max-concurrent", "8"},
        scratch.path() / "exporter.log");
    ASSERT_TRUE(exporter.started());
    const int port = exporterPort(exporter, kExporterAddress);
    ASSERT_NE(port, 0) << exporter.output();

    std::vector<std::future<void>> burst;
    for (int i = 0; i < 20; ++i) {
        burst.push_back(std::async(std::launch::async, [port] {
            testkit::httpGet(kExporterAddress, port, std::string("/probe?target=") + kBlackHole, {}, 15s);
        }));
    }
    std::this_thread::sleep_for(500ms);

    for (int i = 0; i < 3; ++i) {
        const auto healthy = testkit::httpGet(kExporterAddress, port, std::string("/probe?target=") + kHealthyHost,
                                              {{"X-Prometheus-Scrape-Timeout-Seconds", "3"}}, 10s);
        ASSERT_TRUE(healthy);
        EXPECT_EQ(healthy->status, 200) << healthy->body;
        EXPECT_NE(healthy->body.find("probe_success 1\n"), std::string::npos) << healthy->body;
    }

    const Clock::time_point stopAsked = Clock::now();
    EXPECT_EQ(exporter.stop(10s), 0) << exporter.output();
    EXPECT_LT(Clock::now() - stopAsked, 5s);
    for (std::future<void>& request : burst)
        EXPECT_EQ(request.wait_for(15s), std::future_status::ready);
}

} // namespace
} // namespace quellary

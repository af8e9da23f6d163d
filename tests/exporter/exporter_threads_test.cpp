// quellary-exporter keeps to a few threads and little memory however many probes are under way,
// and a probe from another client is answered meanwhile. POSIX only (/proc).

#include "tests/exporter/child_program.h"
#include "tests/support/address_sanitizer.h"
#include "tests/support/black_hole.h"
#include "tests/support/fake_server.h"
#include "tests/support/http_client.h"
#include "tests/support/scratch_folder.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <thread>

namespace quellary {
namespace {

using namespace std::chrono_literals;
using testkit::ChildProgram;
namespace asio = boost::asio;

constexpr const char* kExporterAddress = "127.0.72.1";
constexpr const char* kBurstClient = "127.0.72.2";
constexpr const char* kHealthyClient = "127.0.72.3";
constexpr const char* kHealthyHost = "127.0.72.4";
constexpr int kBlackHoles = 16; // 127.0.72.10 and on: probes of one address run one at a time
constexpr int kBurst = 2000;
constexpr int kMostThreads = 4;
constexpr long kMostResidentKiB = 40 * 1024;


std::string blackHoleAddress(int index)
{
    return "127.0.72." + std::to_string(10 + index);
}

// The number after "name:" in /proc/PID/status, or -1.
long statusField(int pid, const std::string& name)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(name + ":", 0) == 0)
            return std::stol(line.substr(name.size() + 1));
    }
    return -1;
}

long threadCount(int pid)
{
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    return std::distance(std::filesystem::directory_iterator(tasks), std::filesystem::directory_iterator());
}

// quellary_exporter_probes_in_flight from /metrics, or -1.
long probesInFlight(int port)
{
    const auto metrics = testkit::httpGet(kExporterAddress, port, "/metrics", {}, 5s, kHealthyClient);
    if (!metrics)
        return -1;
    std::smatch match;
    static const std::regex line("quellary_exporter_probes_in_flight ([0-9]+)");
    return std::regex_search(metrics->body, match, line) ? std::stol(match[1]) : -1;
}

// Enough open files for the burst's connections in this process.
void raiseOpenFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// The old exporter held a thread per probe (516 of them here) and gave a healthy probe from
// another client 503 after 14 s; the probes now wait on one loop.
TEST(ExporterThreadsTest, TwoThousandProbesInFlightTakeFewThreadsAndHoldBackNoOtherClient)
{
    raiseOpenFileLimit();
    const testkit::ScratchFolder scratch;
    std::vector<std::unique_ptr<testkit::BlackHole>> blackHoles;
    for (int i = 0; i < kBlackHoles; ++i)
        blackHoles.push_back(std::make_unique<testkit::BlackHole>(blackHoleAddress(i)));
    testkit::FakeServer login(kHealthyHost, 2106, {.send = {0x03, 0xAB, 0x0C}});
    testkit::FakeServer game(kHealthyHost, 7777, {});
    ChildProgram exporter(QUELLARY_EXPORTER_PROGRAM,
                          {"--web.listen-address", std::string(kExporterAddress) + ":0", "--max-concurrent", "4096",
                           "--connect-timeout", "30"},
                          scratch.path() / "exporter.log");
    ASSERT_TRUE(exporter.started());
    const int port = exporterPort(exporter, kExporterAddress);
    ASSERT_NE(port, 0) << exporter.output();
    const int pid = exporter.pid();

    // The burst: every request sent from one client address, none read until the end.
    asio::io_context io;
    const asio::ip::tcp::endpoint server(asio::ip::make_address(kExporterAddress), static_cast<unsigned short>(port));
    std::vector<std::unique_ptr<asio::ip::tcp::socket>> burst;
    std::vector<std::string> requests;
    requests.reserve(kBurst);
    int sent = 0;
    for (int i = 0; i < kBurst; ++i) {
        auto socket = std::make_unique<asio::ip::tcp::socket>(io);
        boost::system::error_code error;
        socket->open(asio::ip::tcp::v4(), error);
        socket->bind(asio::ip::tcp::endpoint(asio::ip::make_address(kBurstClient), 0), error);
        ASSERT_FALSE(error) << error.message();
        requests.push_back("GET /probe?target=" + blackHoleAddress(i % kBlackHoles) + " HTTP/1.1\r\nHost: x\r\n\r\n");
        socket->async_connect(server, [&, i, raw = socket.get()](const boost::system::error_code& error) {
            if (!error)
                asio::async_write(*raw, asio::buffer(requests[i]),
                                  [&](const boost::system::error_code& error, std::size_t) { sent += !error; });
        });
        burst.push_back(std::move(socket));
    }
    io.run_for(20s);
    ASSERT_EQ(sent, kBurst);

    long inFlight = 0;
    for (int tick = 0; tick < 200 && inFlight < kBurst; ++tick) {
        inFlight = probesInFlight(port);
        if (inFlight < kBurst)
            std::this_thread::sleep_for(50ms);
    }
    ASSERT_EQ(inFlight, kBurst) << exporter.output();

    const long threads = threadCount(pid);
    const long residentKiB = statusField(pid, "VmRSS");
    RecordProperty("threads", static_cast<int>(threads));
    RecordProperty("VmRSS_KiB", static_cast<int>(residentKiB));
    EXPECT_LE(threads, kMostThreads);
    // AddressSanitizer's shadow memory and quarantine are no part of the program's own.
    if (!testkit::builtWithAddressSanitizer()) {
        EXPECT_LE(residentKiB, kMostResidentKiB);
    }
    const auto healthy = testkit::httpGet(kExporterAddress, port, std::string("/probe?target=") + kHealthyHost,
                                          {{"X-Prometheus-Scrape-Timeout-Seconds", "5"}}, 10s, kHealthyClient);
    ASSERT_TRUE(healthy);
    EXPECT_EQ(healthy->status, 200) << healthy->body;
    EXPECT_NE(healthy->body.find("probe_success 1\n"), std::string::npos) << healthy->body;
    EXPECT_EQ(probesInFlight(port), kBurst); // the burst's probes are still under way
    EXPECT_LE(threadCount(pid), kMostThreads);

    EXPECT_EQ(exporter.stop(10s), 0) << exporter.output();
}

} // namespace
} // namespace quellary

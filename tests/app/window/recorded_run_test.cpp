// The log of a finished check, as the companion and the status page write it, is the log the
// window's run writes for the same host.

#include "app/window/status_run.h"
#include "check/recorded_run.h"
#include "check/tcp_client.h"
#include "tests/support/check_all.h"
#include "tests/support/fake_resolver.h"
#include "tests/support/fake_server.h"
#include "tests/support/quick_limits.h"
#include "tests/support/recording_run_host.h"

#include <boost/asio/error.hpp>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quellary {
namespace {

using testkit::checkAll;
using testkit::FakeResolver;
using testkit::FakeServer;
using testkit::FakeServerScript;
using testkit::quickCheckerOptions;
using testkit::quickClientOptions;
using Then = FakeServerScript::Then;

// The text of a finished check is the log the window's run writes for the same host.
TEST(RecordedRun, WritesTheLogTheWindowsRunWrites)
{
    FakeServer answeringLogin("127.0.40.50", kLoginServerPort, {.send = {0x03, 0xAB, 0x0C, 0xEE}});
    FakeServer answeringGame("127.0.40.50", kGameServerPort, {});
    FakeServer partialLogin("127.0.40.51", kLoginServerPort, {.send = {5, 1, 2}, .then = Then::Close});
    FakeServer zeroLogin("127.0.40.52", kLoginServerPort, {.send = {0}});
    auto resolver = std::make_shared<FakeResolver>();
    resolver->names["named.test"] = {{127, 0, 40, 50}};
    resolver->failure = boost::asio::error::no_data;

    for (const char* hostText :
         {"127.0.40.50", "127.0.40.51", "127.0.40.52", "127.0.40.53", "named.test", "Unknown.test"}) {
        SCOPED_TRACE(hostText);
        testkit::RecordingRunHost host(hostText);
        TcpClient tcp(quickClientOptions(resolver));
        runStatusCheck(host, tcp);
        std::string windowLog;
        for (const std::string& line : host.log)
            windowLog += line + "\n";

        const std::vector<HostCheckResult> results = checkAll(quickCheckerOptions(resolver), {hostText});
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(textLogOf(results[0]), windowLog);
    }
}

} // namespace
} // namespace quellary

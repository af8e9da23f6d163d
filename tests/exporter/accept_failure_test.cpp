// quellary-exporter when accept() fails for a reason other than too many open files: the server
// must go on accepting. POSIX only (the failure is preloaded).

#include "tests/exporter/child_program.h"
#include "tests/support/http_client.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace quellary {
namespace {

using namespace std::chrono_literals;
using testkit::ChildProgram;

constexpr const char* kExporterAddress = "127.0.71.1";

// Sets an environment variable for the programs started while it lives.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value)
        : m_name(name)
    {
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() { ::unsetenv(m_name); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* m_name;
};

// The first connection's accept() fails with ENOBUFS; the exporter used to exit 1 there.
TEST(ExporterAcceptFailureTest, ListensAgainAndAnswersTheNextClient)
{
    const testkit::ScratchFolder scratch;
    const ScopedEnvironment preload("LD_PRELOAD", QUELLARY_ACCEPT_FAILURE_SHIM);
    const ScopedEnvironment failures("QUELLARY_FAILED_ACCEPTS", "1");
    ChildProgram exporter(QUELLARY_EXPORTER_PROGRAM, {"--web.listen-address", std::string(kExporterAddress) + ":0"},
                          scratch.path() / "exporter.log");
    ASSERT_TRUE(exporter.started());
    const int port = exporterPort(exporter, kExporterAddress);
    ASSERT_NE(port, 0) << exporter.output();

    testkit::httpGet(kExporterAddress, port, "/metrics", {}, 2s); // meets the failing accept(); its answer does not matter
    bool failed = false;
    for (int tick = 0; tick < 250 && !failed; ++tick) {
        failed = exporter.output().find("accept() fails with ENOBUFS") != std::string::npos;
        if (!failed)
            std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(failed) << exporter.output();

    int status = 0;
    for (int attempt = 0; attempt < 50 && status != 200 && exporter.running(); ++attempt) {
        if (const auto answer = testkit::httpGet(kExporterAddress, port, "/metrics", {}, 2s))
            status = answer->status;
        else
            std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(status, 200) << exporter.output();
    EXPECT_NE(exporter.output().find("accepting a connection failed (No buffer space available); listening again"),
              std::string::npos)
        << exporter.output();
    EXPECT_EQ(exporter.stop(10s), 0) << exporter.output();
}

} // namespace
} // namespace quellary

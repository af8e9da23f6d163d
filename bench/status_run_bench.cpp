// One status check run against loopback servers, beside the least that plain sockets need for
// the same exchange. Both talk to the same servers: a login server sending a captured 186-byte
// greeting and a game server that accepts.
#include "bench/bench_run_host.h"
#include "bench/loopback_server.h"
#include "bench/plain_socket_probe.h"
#include "bench/ratio_report.h"
#include "bench/temp_folder.h"
#include "check/resolver.h"
#include "app/window/status_run.h"
#include "check/tcp_client.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace quellary::bench {
namespace {

constexpr const char* kAddress = "127.0.6.1";

// Benchmarks never ask for a name: a lookup would be a fault.
class NoResolver : public Resolver {
public:
    std::vector<Ipv4Address> resolve(const std::string&, boost::system::error_code& error) override
    {
        error = boost::system::errc::make_error_code(boost::system::errc::operation_not_permitted);
        return {};
    }
};

struct Servers {
    LoopbackServer login{kAddress, kLoginServerPort, greetingFromHexFile(QUELLARY_GREETING_FILE)};
    LoopbackServer game{kAddress, kGameServerPort, {}};

    bool heardNothing() const { return login.bytesReceived() == 0 && game.bytesReceived() == 0; }
};

void BM_PlainSocketBaseline(benchmark::State& state)
{
    Servers servers;
    for (auto _ : state) {
        const std::vector<std::uint8_t> greeting =
            plainSocketProbe(kAddress, kLoginServerPort, kGameServerPort);
        benchmark::DoNotOptimize(greeting.data());
    }
    if (!servers.heardNothing())
        state.SkipWithError("the baseline sent bytes");
}

// Runs the status check again and again; settingsFile empty leaves out the save.
void runRepeatedly(benchmark::State& state, const std::filesystem::path& settingsFile)
{
    Servers servers;
    TcpClientOptions options;
    options.resolver = std::make_shared<NoResolver>();
    TcpClient tcp(options);
    BenchRunHost host(kAddress, settingsFile);
    for (auto _ : state) {
        host.clearLog();
        const RunOutcome outcome = runStatusCheck(host, tcp);
        if (!outcome.loginServerAnswered || !outcome.gameServerAnswered) {
            state.SkipWithError("a probe failed");
            break;
        }
    }
    if (!servers.heardNothing())
        state.SkipWithError("the run sent bytes");
}

// The whole run as the window makes it: log lines, the greeting dump, and the save of the
// server list to a settings file (which, for a host already listed, finds nothing to change).
void BM_StatusRun(benchmark::State& state)
{
    TempFolder folder;
    runRepeatedly(state, folder.path() / "quellary.ini");
}

// The same run without the save: what the TCP client and the run add to the plain sockets.
void BM_StatusRunWithoutSave(benchmark::State& state)
{
    runRepeatedly(state, {});
}

BENCHMARK(BM_PlainSocketBaseline)->UseRealTime();
BENCHMARK(BM_StatusRun)->UseRealTime();
BENCHMARK(BM_StatusRunWithoutSave)->UseRealTime();

} // namespace
} // namespace quellary::bench

int main(int argc, char** argv)
{
    using quellary::bench::Ratio;
    return quellary::bench::runBenchmarks(
        argc, argv,
        {
            Ratio{"status run / plain sockets", "BM_StatusRun", "BM_PlainSocketBaseline", 1.5},
            Ratio{"status run without the save / plain sockets", "BM_StatusRunWithoutSave",
                  "BM_PlainSocketBaseline", 1.5},
        });
}

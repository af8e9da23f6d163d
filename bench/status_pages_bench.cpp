// How long the status pages take to draw for many servers with 90 days each, and how big they
// are, as sent and compressed (the page for 1,000 servers is meant to stay under 400 KB on the wire).

#include "app/status/pages/api_json.h"
#include "app/status/pages/badges.h"
#include "app/status/pages/overview_page.h"
#include "app/status/pages/status_metrics.h"
#include "tests/status/sample_status.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <vector>

namespace {

using namespace quellary;

constexpr std::int64_t kNow = 1797318300;

double deflatedSize(const std::string& text, int level)
{
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::vector<Bytef> out(size);
    compress2(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()), level);
    return static_cast<double>(size);
}

// The overview of range(0) servers, in the language range(1) (an index of kLanguages).
void overview(benchmark::State& state)
{
    const status::StatusOverview data = testkit::sampleOverview(static_cast<std::size_t>(state.range(0)), kNow);
    const status::Texts texts(status::kLanguages[static_cast<std::size_t>(state.range(1))]);
    state.SetLabel(std::string(texts.tag()));
    std::string page;
    for (auto _ : state) {
        page = status::renderOverview(data, {}, texts);
        benchmark::DoNotOptimize(page.data());
    }
    state.counters["bytes"] = static_cast<double>(page.size());
    state.counters["deflate1_bytes"] = deflatedSize(page, 1);
    state.counters["deflate6_bytes"] = deflatedSize(page, 6);
}
BENCHMARK(overview)->ArgsProduct({{40, 1000}, {0, 1, 2, 3}})->Unit(benchmark::kMillisecond);

void overviewDeflated(benchmark::State& state)
{
    const std::string page = status::renderOverview(testkit::sampleOverview(1000, kNow));
    for (auto _ : state)
        benchmark::DoNotOptimize(deflatedSize(page, static_cast<int>(state.range(0))));
}
BENCHMARK(overviewDeflated)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond);

void apiAndMetrics(benchmark::State& state)
{
    const status::StatusOverview data = testkit::sampleOverview(1000, kNow);
    for (auto _ : state) {
        benchmark::DoNotOptimize(status::serversJson(data).size());
        benchmark::DoNotOptimize(status::metricsText(data).size());
    }
}
BENCHMARK(apiAndMetrics)->Unit(benchmark::kMillisecond);

void badge(benchmark::State& state)
{
    const status::StatusOverview data = testkit::sampleOverview(40, kNow);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(status::uptimeBadge(data.servers[i % 40], status::UptimePeriod::Month).size());
        ++i;
    }
}
BENCHMARK(badge);

} // namespace

BENCHMARK_MAIN();

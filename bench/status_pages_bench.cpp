// How long the status pages take to draw for many servers with 90 days each, and how big they
// are, as sent and compressed (the page for 1,000 servers is meant to stay under 400 KB on the wire).

#include "app/status/pages/api_json.h"
#include "app/status/pages/atom_feed.h"
#include "app/status/pages/badges.h"
#include "app/status/pages/embed_widget.h"
#include "app/status/pages/overview_page.h"
#include "app/status/pages/status_metrics.h"
#include "tests/status/sample_status.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <vector>

namespace {

using namespace quellary;

// The sample data and the offsets below are reckoned from this fixed instant, not from the clock,
// so the inputs stay the same from run to run.
constexpr std::int64_t kNow = 1797318300;

// Compresses the whole text in one call and returns the length of the zlib stream, its header and
// checksum included. The result is a double because benchmark counters are doubles.
double deflatedSize(const std::string& text, int level)
{
    // size has two roles: it goes into compress2 as the buffer's capacity, here the worst case for
    // this input, and comes out as the bytes written.
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::vector<Bytef> out(size);
    compress2(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()), level);
    return static_cast<double>(size);
}

// The overview of range(0) servers, in the language range(1) (an index of kLanguages).
void overview(benchmark::State& state)
{
    // Built before the loop, so the time covers drawing alone.
    const status::StatusOverview data = testkit::sampleOverview(static_cast<std::size_t>(state.range(0)), kNow);
    const status::Texts texts(status::kLanguages[static_cast<std::size_t>(state.range(1))]);
    state.SetLabel(std::string(texts.tag()));
    std::string page;
    for (auto _ : state) {
        // Assigned to a string outside the loop, so the last page is still there to be measured
        // afterwards.
        page = status::renderOverview(data, {}, texts);
        benchmark::DoNotOptimize(page.data());
    }
    // Set after the loop, which keeps both compressions out of the timing.
    state.counters["bytes"] = static_cast<double>(page.size());
    state.counters["deflate1_bytes"] = deflatedSize(page, 1);
    state.counters["deflate6_bytes"] = deflatedSize(page, 6);
}
// Two sizes by four languages give eight runs; overview/1000/2 is 1,000 servers in kLanguages[2].
// The indexes 0 to 3 must all exist in kLanguages.
BENCHMARK(overview)->ArgsProduct({{40, 1000}, {0, 1, 2, 3}})->Unit(benchmark::kMillisecond);

// The overview, the feed of every server and the widget of 1,000 servers, each with two maintenance
// windows and five incidents, and ten notices: what the configuration and history add to them.
status::StatusOverview withExtras(std::size_t servers)
{
    status::StatusOverview data = testkit::sampleOverview(servers, kNow);
    status::PageExtras extras;
    extras.title = "Aden x50";
    std::string error;
    const auto daily = status::parseMaintenanceWindow("daily 04:00-04:10", error);
    const auto weekly = status::parseMaintenanceWindow("Mon 07:00-07:30", error);
    // Each server gets its own copy of both windows, so 1,000 servers carry 2,000.
    for (const status::ServerSummary& server : data.servers)
        extras.maintenance.push_back({server.slug, server.name, {*daily, *weekly}});
    // The first two times lie an hour either side of kNow, so kNow falls midway between them.
    for (int i = 0; i < 10; ++i)
        extras.notices.push_back({"Notice " + std::to_string(i), kNow - 3600, kNow + 3600, {}, {}, kNow - 3600});
    data.extras = std::make_shared<const status::PageExtras>(std::move(extras));
    return data;
}

void overviewWithExtras(benchmark::State& state)
{
    const status::StatusOverview data = withExtras(1000);
    std::string page;
    for (auto _ : state) {
        page = status::renderOverview(data);
        benchmark::DoNotOptimize(page.data());
    }
    state.counters["bytes"] = static_cast<double>(page.size());
    state.counters["deflate1_bytes"] = deflatedSize(page, 1);
}
BENCHMARK(overviewWithExtras)->Unit(benchmark::kMillisecond);

void feedOfEveryServer(benchmark::State& state)
{
    const status::StatusOverview data = withExtras(1000);
    status::FeedHistory history;
    // The incidents are added here, not in withExtras: five per server, 5,000 in all. Each lasts
    // 300 seconds, the first starting one day before kNow and the fifth five days before.
    for (const status::ServerSummary& server : data.servers) {
        status::ServerIncidents incidents{server.slug, {}};
        for (int i = 0; i < 5; ++i)
            incidents.incidents.push_back({kNow - 86400 * (i + 1), kNow - 86400 * (i + 1) + 300,
                                           status::ServerState::Down, "Connection refused"});
        history.servers.push_back(std::move(incidents));
    }
    std::string feed;
    for (auto _ : state) {
        feed = status::renderAtomFeed(data, history, {}, kNow);
        benchmark::DoNotOptimize(feed.data());
    }
    state.counters["bytes"] = static_cast<double>(feed.size());
}
BENCHMARK(feedOfEveryServer)->Unit(benchmark::kMillisecond);

void widgetOfEveryServer(benchmark::State& state)
{
    const status::StatusOverview data = withExtras(1000);
    // These point into data.servers, so data must outlive them and its list must not change.
    std::vector<const status::ServerSummary*> servers;
    for (const status::ServerSummary& server : data.servers)
        servers.push_back(&server);
    for (auto _ : state)
        benchmark::DoNotOptimize(status::renderEmbed(data, servers, "Aden x50", false).size());
}
BENCHMARK(widgetOfEveryServer)->Unit(benchmark::kMillisecond);

void overviewDeflated(benchmark::State& state)
{
    // Drawn once, untimed. Each iteration then times deflatedSize whole, including the allocation
    // and zeroing of its output buffer.
    const std::string page = status::renderOverview(testkit::sampleOverview(1000, kNow));
    for (auto _ : state)
        benchmark::DoNotOptimize(deflatedSize(page, static_cast<int>(state.range(0))));
}
BENCHMARK(overviewDeflated)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond);

void apiAndMetrics(benchmark::State& state)
{
    // One iteration makes both texts, so the figure is their sum.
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
        // Cycles through the servers: i = 39 takes the last and i = 40 the first again. The 40
        // must not exceed the sample's size.
        benchmark::DoNotOptimize(status::uptimeBadge(data.servers[i % 40], status::UptimePeriod::Month).size());
        ++i;
    }
}
BENCHMARK(badge);

} // namespace

// The library's own main: it reports figures only, with no ratios or limits to pass or miss.
BENCHMARK_MAIN();

// Loading and saving the settings file at 10, 1,000 and 100,000 entries, and a file whose
// Count is the largest integer but which holds three entries.
#include "bench/ratio_report.h"
#include "bench/temp_folder.h"
#include "serverlist/server_list_file.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quellary::bench {
namespace {

// Distinct host texts of realistic length: dotted addresses and a few names.
std::vector<std::string> hostTexts(std::int64_t count)
{
    std::vector<std::string> hosts;
    hosts.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        if (i % 10 == 9) {
            hosts.push_back("l2-server-" + std::to_string(i) + ".example.net");
        } else {
            hosts.push_back("10." + std::to_string((i >> 16) & 0xFF) + "." + std::to_string((i >> 8) & 0xFF) +
                            "." + std::to_string(i & 0xFF));
        }
    }
    return hosts;
}

void writeText(const std::filesystem::path& file, const std::string& text)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

void BM_LoadServerList(benchmark::State& state)
{
    TempFolder folder;
    const auto file = folder.path() / "quellary.ini";
    const std::vector<std::string> hosts = hostTexts(state.range(0));
    saveServerList(file, hosts);
    for (auto _ : state) {
        const std::vector<std::string> loaded = loadServerList(file);
        if (loaded.size() != hosts.size()) {
            state.SkipWithError("the load lost entries");
            break;
        }
        benchmark::DoNotOptimize(loaded.data());
    }
    state.SetComplexityN(state.range(0));
}

// Each save changes the last entry, so every one rewrites the whole file and flushes it to disk,
// as the save after a run with a new host does.
void BM_SaveServerList(benchmark::State& state)
{
    TempFolder folder;
    const auto file = folder.path() / "quellary.ini";
    std::vector<std::vector<std::string>> lists(2, hostTexts(state.range(0)));
    lists[1].back() = "changed.example.net";
    saveServerList(file, lists[0]);
    std::size_t next = 1;
    for (auto _ : state) {
        saveServerList(file, lists[next]);
        next = 1 - next;
    }
    state.SetComplexityN(state.range(0));
}

void loadFixedFile(benchmark::State& state, const std::string& content)
{
    TempFolder folder;
    const auto file = folder.path() / "quellary.ini";
    writeText(file, content);
    for (auto _ : state) {
        const std::vector<std::string> loaded = loadServerList(file);
        benchmark::DoNotOptimize(loaded.data());
    }
}

void BM_LoadThreeEntries(benchmark::State& state)
{
    loadFixedFile(state, "[Servers]\r\nsrv1=10.0.0.5\r\nsrv2=10.0.0.9\r\nsrv3=l2.example.net\r\nCount=3\r\n");
}

void BM_LoadHugeCountThreeKeys(benchmark::State& state)
{
    loadFixedFile(
        state, "[Servers]\r\nsrv1=10.0.0.5\r\nsrv2=10.0.0.9\r\nsrv3=l2.example.net\r\nCount=2147483647\r\n");
}

// Not the program: a table of N short keys built from scratch, the least any reader that looks
// keys up by name must do. Shows how much of the load is the machine's memory speed.
void BM_KeyTableReference(benchmark::State& state)
{
    std::vector<std::string> keys;
    for (std::int64_t i = 1; i <= state.range(0); ++i)
        keys.push_back("srv" + std::to_string(i));
    for (auto _ : state) {
        std::unordered_map<std::string, std::string_view> table;
        for (const std::string& key : keys)
            table.try_emplace(key, key);
        benchmark::DoNotOptimize(table.size());
    }
}

BENCHMARK(BM_LoadServerList)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_SaveServerList)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_LoadThreeEntries);
BENCHMARK(BM_LoadHugeCountThreeKeys);
BENCHMARK(BM_KeyTableReference)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace quellary::bench

int main(int argc, char** argv)
{
    using quellary::bench::Ratio;
    using quellary::bench::TimeLimit;
    // Linear growth: the cost per entry at 100,000 entries is at most 1.5 times that at 1,000.
    return quellary::bench::runBenchmarks(
        argc, argv,
        {
            Ratio{"load per entry, 100,000 / 1,000 entries", "BM_LoadServerList/100000",
                  "BM_LoadServerList/1000", 1.5, 100.0},
            Ratio{"save per entry, 100,000 / 1,000 entries", "BM_SaveServerList/100000",
                  "BM_SaveServerList/1000", 1.5, 100.0},
            Ratio{"bare key table per entry, 100,000 / 1,000 keys", "BM_KeyTableReference/100000",
                  "BM_KeyTableReference/1000", 0, 100.0},
            Ratio{"load Count=2147483647 with 3 keys / 3 entries", "BM_LoadHugeCountThreeKeys",
                  "BM_LoadThreeEntries", 1.5},
        },
        {
            TimeLimit{"load 100,000 entries", "BM_LoadServerList/100000", 0.1},
            TimeLimit{"save 100,000 entries", "BM_SaveServerList/100000", 0.1},
        });
}

// Fills a quellary-status history database as the service would have written it over DAYS days
// for SERVERS servers checked every INTERVAL seconds, through the same storage code, in batches of
// one check per server: mostly up with a greeting time, some slow, partial and down spells, a
// weekly maintenance window. Then prunes it as the service does and prints the time it took and
// the file's size. DATABASE is an SQLite file or a PostgreSQL address; with LOCATIONS (names
// joined by commas) each server is checked from each of them, each with greeting times of its own.
//
//   quellary_bench_status_fill DATABASE SERVERS DAYS INTERVAL [LOCATIONS]

#include "app/status/database_address.h"
#include "app/status/history_opening.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>

int main(int argc, char** argv)
{
    using namespace quellary::status;
    if (argc != 5 && argc != 6) {
        std::cerr << "usage: quellary_bench_status_fill DATABASE SERVERS DAYS INTERVAL [LOCATIONS]\n";
        return 2;
    }
    std::vector<std::string> locations;
    for (std::string names = argc == 6 ? argv[5] : ""; !names.empty();) {
        const std::size_t comma = names.find(',');
        locations.push_back(names.substr(0, comma));
        names = comma == std::string::npos ? "" : names.substr(comma + 1);
    }
    if (locations.empty())
        locations.push_back({}); // the store's own
    const std::string file = argv[1];
    const int servers = std::atoi(argv[2]);
    const int days = std::atoi(argv[3]);
    const int interval = std::atoi(argv[4]);
    const auto started = std::chrono::steady_clock::now();
    OpenedHistory opened = openHistory(file, {}, locations.front().empty() ? "here" : locations.front(),
                                       [](const std::string& line) { std::cerr << line << "\n"; });
    HistoryStore& history = *opened.store;
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const std::int64_t from = now - static_cast<std::int64_t>(days) * 86400;
    std::vector<std::string> slugs;
    for (int i = 0; i < servers; ++i)
        slugs.push_back("server-" + std::to_string(i + 1));
    std::mt19937 random(42);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<StoredCheck> batch;
    std::int64_t written = 0;
    std::int64_t lastPrune = from;
    // A few rounds per transaction, as the service writes a second's worth at a time.
    for (std::int64_t time = from; time < now; time += interval) {
        // Each server from each location.
        for (std::size_t n = 0; n < locations.size() * static_cast<std::size_t>(servers); ++n) {
            const std::size_t place = n / static_cast<std::size_t>(servers);
            const int i = static_cast<int>(n % static_cast<std::size_t>(servers));
            StoredCheck check;
            check.location = locations[place];
            check.slug = slugs[static_cast<std::size_t>(i)];
            check.time = time + (interval * i) / servers;
            check.localDay = check.time / 86400;
            check.spanSeconds = interval;
            const double roll = unit(random);
            // Monday 07:00-07:30 maintenance for every tenth server; rare failures otherwise.
            const std::int64_t weekMinute = ((check.time / 60) + 3 * 24 * 60) % (7 * 24 * 60);
            if (i % 10 == 0 && weekMinute >= 7 * 60 && weekMinute < 7 * 60 + 30)
                check.state = ServerState::Maintenance;
            else if (roll < 0.005)
                check.state = ServerState::Down, check.reason = "Login server: Connection refused.";
            else if (roll < 0.008)
                check.state = ServerState::Partial, check.reason = "Game server: Connection refused.";
            else {
                check.state = roll < 0.02 ? ServerState::Degraded : ServerState::Up;
                check.latencySeconds = (roll < 0.02 ? 1.2 : 0.01 + unit(random) * 0.09) * static_cast<double>(1 + place);
            }
            batch.push_back(std::move(check));
        }
        if (batch.size() >= 20'000 || time + interval >= now) {
            if (!history.write(batch).written) {
                std::cerr << "a write failed\n";
                return 1;
            }
            written += static_cast<std::int64_t>(batch.size());
            batch.clear();
        }
        if (time - lastPrune >= 86400) {
            history.prune(time, time / 86400);
            lastPrune = time;
        }
    }
    history.prune(now, now / 86400);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cout << "checks " << written << " in " << seconds << " s (" << static_cast<std::int64_t>(written / seconds)
              << " a second)";
    if (!isPostgresAddress(file))
        std::cout << "; database " << std::filesystem::file_size(file) << " bytes";
    std::cout << "\n";
    return 0;
}

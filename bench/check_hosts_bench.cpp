// quellary_bench_check_hosts: the concurrent check engine alone (checkHosts), without the
// companion's options and output, on a file of hosts, for scripts/bench-many-hosts.
//
//   quellary_bench_check_hosts HOSTS_FILE [JOBS [CONNECT_TIMEOUT_SECONDS]]
//
// Checks every line of HOSTS_FILE, JOBS at once (default 256), and prints how many hosts it
// checked, how many answered on both ports and how long it took. Exits 0 when every host
// answered, 1 when one did not, 2 on a usage error.
#include "check/check_hosts.h"
#include "check/host_checker.h"
#include "check/resolver.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Hosts are literal addresses here: a name lookup would be a fault of the list.
class NoResolver : public quellary::Resolver {
public:
    std::vector<quellary::Ipv4Address> resolve(const std::string&, boost::system::error_code& error) override
    {
        error = boost::system::errc::make_error_code(boost::system::errc::operation_not_permitted);
        return {};
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr,
                     "usage: quellary_bench_check_hosts HOSTS_FILE [JOBS [CONNECT_TIMEOUT_SECONDS]]\n");
        return 2;
    }
    std::ifstream file(argv[1]);
    if (!file) {
        std::fprintf(stderr, "quellary_bench_check_hosts: cannot read %s\n", argv[1]);
        return 2;
    }
    quellary::HostCheckerOptions options;
    options.resolver = std::make_shared<NoResolver>();
    if (argc > 2)
        options.maxInFlight = static_cast<std::size_t>(std::strtoul(argv[2], nullptr, 10));
    if (argc > 3)
        options.limits.connectTimeout =
            std::chrono::milliseconds(static_cast<long>(std::atof(argv[3]) * 1000));

    std::size_t checked = 0;
    std::size_t answered = 0;
    const auto start = std::chrono::steady_clock::now();
    quellary::checkHosts(
        options,
        [&]() -> std::optional<std::string> {
            std::string line;
            while (std::getline(file, line)) {
                if (!line.empty())
                    return line;
            }
            return std::nullopt;
        },
        [&](const quellary::HostCheckResult& result) {
            ++checked;
            if (result.ok())
                ++answered;
        });
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    std::printf("checked %zu, answered %zu, %.3f s\n", checked, answered, elapsed.count());
    return answered == checked ? 0 : 1;
}

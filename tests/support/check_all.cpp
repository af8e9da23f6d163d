/*
 * Wraps checkHosts, which pulls hosts from one callback and pushes results into another, as one
 * call from list to list.
 */
#include "tests/support/check_all.h"

#include "check/check_hosts.h"

#include <optional>

namespace quellary::testkit {

std::vector<HostCheckResult> checkAll(const HostCheckerOptions& options, std::vector<std::string> hosts)
{
    std::size_t next = 0;
    std::vector<HostCheckResult> results;
    checkHosts(
        options,
        [&]() -> std::optional<std::string> {
            // An empty list ends the supply on the first call.
            if (next == hosts.size())
                return std::nullopt;
            return hosts[next++];
        },
        [&](const HostCheckResult& result) { results.push_back(result); });
    return results;
}

} // namespace quellary::testkit

/*
 * Derives connection and file counts from the number of probe slots, and fits that number to the
 * process's limit of open files. fitMaxConcurrentToOpenFileLimit first tries to raise the limit;
 * if it stays too low, maxConcurrentWithin turns filesNeededFor round to find the slots that fit.
 * That works only while filesNeededFor grows by the same amount for each slot.
 */
#include "app/exporter/open_file_limit.h"

#include <algorithm>

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace quellary {
namespace {

constexpr std::size_t kSpareConnectionsPerAddress = 64;
constexpr std::size_t kSpareConnections = 256;
constexpr std::size_t kFilesPerCheck = 2;
constexpr std::size_t kFilesBesides = 64;

} // namespace

std::size_t connectionsPerAddressFor(std::size_t maxConcurrent)
{
    return maxConcurrent + kSpareConnectionsPerAddress;
}

std::size_t maxConnectionsFor(std::size_t maxConcurrent)
{
    return 2 * connectionsPerAddressFor(maxConcurrent) + kSpareConnections;
}

std::size_t filesNeededFor(std::size_t maxConcurrent)
{
    // For 100 slots: 200 + (2 * 164 + 256) + 64 = 848.
    return maxConcurrent * kFilesPerCheck + maxConnectionsFor(maxConcurrent) + kFilesBesides;
}

std::size_t maxConcurrentWithin(std::size_t fileLimit)
{
    // filesNeededFor grows by 4 a slot from filesNeededFor(0).
    const std::size_t fixed = filesNeededFor(0);
    const std::size_t perSlot = filesNeededFor(1) - fixed;
    // A limit of 1024 gives (1024 - 448) / 4 = 144 slots. The comparison also keeps the unsigned
    // subtraction from wrapping when the limit is below the fixed part.
    return fileLimit > fixed + perSlot ? (fileLimit - fixed) / perSlot : 1;
}

ProbesAllowed fitMaxConcurrentToOpenFileLimit(std::size_t maxConcurrent)
{
    ProbesAllowed allowed{maxConcurrent, {}};
#ifndef _WIN32
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return allowed;
    const auto needed = static_cast<rlim_t>(filesNeededFor(maxConcurrent));
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < needed) {
        const rlim_t raised = limit.rlim_max == RLIM_INFINITY ? needed : std::min(needed, limit.rlim_max);
        const rlimit wanted{raised, limit.rlim_max};
        // If raising fails, rlim_cur keeps its old value, so the test below uses the limit really
        // in force.
        if (::setrlimit(RLIMIT_NOFILE, &wanted) == 0)
            limit.rlim_cur = raised;
    }
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < needed) {
        allowed.maxConcurrent =
            std::min(maxConcurrent, maxConcurrentWithin(static_cast<std::size_t>(limit.rlim_cur)));
        allowed.notice = "--max-concurrent lowered from " + std::to_string(maxConcurrent) + " to " +
            std::to_string(allowed.maxConcurrent) + ": the limit of open files is " +
            std::to_string(limit.rlim_cur);
    }
#endif
    return allowed;
}

} // namespace quellary

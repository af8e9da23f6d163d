/*
 * Fits units of work into the process's limit of open files, raising the soft limit first where it
 * can. A FileBudget is a straight line, so many files per unit plus a fixed part, and unitsWithin
 * solves it backwards. The exporter's budget is derived from filesNeededFor, so changes to the
 * connection formulas carry through.
 */
#include "process/open_file_limit.h"

#include <algorithm>

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace quellary {
namespace {

constexpr std::size_t kSpareConnectionsPerAddress = 64;
constexpr std::size_t kSpareConnections = 256;
constexpr std::size_t kExporterFilesBesides = 64;

} // namespace

std::size_t FileBudget::unitsWithin(std::size_t fileLimit) const
{
    // Without this test the unsigned subtraction below could wrap, or the division be by zero.
    if (fileLimit <= filesBesides || filesPerUnit == 0)
        return 1;
    // With 2 files per unit and 64 besides, a limit of 256 gives (256 - 64) / 2 = 96 units.
    return std::max<std::size_t>(1, (fileLimit - filesBesides) / filesPerUnit);
}

UnitsAllowed fitToOpenFileLimit(std::size_t wanted, const FileBudget& budget, std::string_view optionName)
{
    UnitsAllowed allowed{wanted, {}};
#ifndef _WIN32
    rlimit limit{};
    // With the limit unknown, the wanted number stands and there is no notice.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return allowed;
    const auto needed = static_cast<rlim_t>(budget.filesFor(wanted));
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < needed) {
        const rlim_t raised = limit.rlim_max == RLIM_INFINITY ? needed : std::min(needed, limit.rlim_max);
        const rlimit wantedLimit{raised, limit.rlim_max};
        // If raising fails, rlim_cur keeps the old value and the units are fitted to that.
        if (::setrlimit(RLIMIT_NOFILE, &wantedLimit) == 0)
            limit.rlim_cur = raised;
    }
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < needed) {
        allowed.units = std::min(wanted, budget.unitsWithin(static_cast<std::size_t>(limit.rlim_cur)));
        allowed.notice = std::string(optionName) + " lowered from " + std::to_string(wanted) + " to " +
            std::to_string(allowed.units) + ": the limit of open files is " + std::to_string(limit.rlim_cur);
    }
#else
    (void)budget;
    (void)optionName;
#endif
    return allowed;
}

std::size_t connectionsPerAddressFor(std::size_t maxConcurrent)
{
    return maxConcurrent + kSpareConnectionsPerAddress;
}

std::size_t maxConnectionsFor(std::size_t maxConcurrent)
{
    // For 10 places: 74 per address, so 2 * 74 + 256 = 404.
    return 2 * connectionsPerAddressFor(maxConcurrent) + kSpareConnections;
}

std::size_t filesNeededFor(std::size_t maxConcurrent)
{
    return maxConcurrent * kFilesPerCheck + maxConnectionsFor(maxConcurrent) + kExporterFilesBesides;
}

FileBudget exporterFiles()
{
    const std::size_t besides = filesNeededFor(0);
    // filesNeededFor gives 448 for 0 places and 452 for 1, hence 4 per place and 448 besides. Two
    // points suffice only while that function stays linear.
    return FileBudget{filesNeededFor(1) - besides, besides};
}

std::size_t maxConcurrentWithin(std::size_t fileLimit)
{
    return exporterFiles().unitsWithin(fileLimit);
}

JobsAllowed fitJobsToOpenFileLimit(std::size_t jobs)
{
    return fitToOpenFileLimit(jobs, kCompanionFiles, "--jobs");
}

ProbesAllowed fitMaxConcurrentToOpenFileLimit(std::size_t maxConcurrent)
{
    return fitToOpenFileLimit(maxConcurrent, exporterFiles(), "--max-concurrent");
}

} // namespace quellary

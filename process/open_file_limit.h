#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quellary {

// The open files a program needs for units of work at once (checks, probes): so many a unit, and
// so many besides (standard streams, listening sockets, the event loop's own).
struct FileBudget {
    std::size_t filesPerUnit = 1;
    std::size_t filesBesides = 0;

    std::size_t filesFor(std::size_t units) const { return units * filesPerUnit + filesBesides; }
    // The most units, at least one, whose files fit in fileLimit.
    std::size_t unitsWithin(std::size_t fileLimit) const;
};

// How many units may run at once.
struct UnitsAllowed {
    std::size_t units = 1;
    std::string notice; // set when fewer than asked for are allowed, saying why
};

// Raises this process's soft limit of open files, up to its hard limit, when wanted units need
// more; when even the hard limit is too low, allows as many as fit (at least one), and the notice
// says "<optionName> lowered from <wanted> to <allowed>: the limit of open files is <limit>".
// Windows has no such limit: as asked.
UnitsAllowed fitToOpenFileLimit(std::size_t wanted, const FileBudget& budget, std::string_view optionName);

// quellary-check: a check holds its two servers' sockets.
inline constexpr std::size_t kFilesPerCheck = 2;
inline constexpr FileBudget kCompanionFiles{kFilesPerCheck, 64};

// quellary-exporter: connections it keeps open at once for maxConcurrent probe places: from one
// client address, its probes and some more (Prometheus scrapes every target at once from one
// address); in all, two such addresses and some more.
std::size_t connectionsPerAddressFor(std::size_t maxConcurrent);
std::size_t maxConnectionsFor(std::size_t maxConcurrent);

// Open files the exporter may hold with maxConcurrent probe places: each check's two sockets,
// every connection, and those it holds besides (standard streams, the listening socket, ...).
std::size_t filesNeededFor(std::size_t maxConcurrent);

// The exporter's files as a budget: filesNeededFor(n) == exporterFiles().filesFor(n).
FileBudget exporterFiles();

// The most probe places, at least one, whose files fit in fileLimit.
std::size_t maxConcurrentWithin(std::size_t fileLimit);

// How many checks (jobs) or probes (places) may run at once.
using JobsAllowed = UnitsAllowed;
using ProbesAllowed = UnitsAllowed;

// fitToOpenFileLimit for quellary-check's --jobs.
JobsAllowed fitJobsToOpenFileLimit(std::size_t jobs);

// fitToOpenFileLimit for quellary-exporter's --max-concurrent.
ProbesAllowed fitMaxConcurrentToOpenFileLimit(std::size_t maxConcurrent);

} // namespace quellary

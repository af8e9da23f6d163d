#pragma once

#include <cstddef>
#include <string>

namespace quellary {

// Connections the exporter keeps open at once for maxConcurrent probe slots: from one client
// address, its probes and some more (Prometheus scrapes every target at once from one address);
// in all, two such addresses and some more.
std::size_t connectionsPerAddressFor(std::size_t maxConcurrent);
std::size_t maxConnectionsFor(std::size_t maxConcurrent);

// Open files the exporter may hold with maxConcurrent probe slots: each check's two sockets,
// every connection, and those it holds besides (standard streams, the listening socket, ...).
std::size_t filesNeededFor(std::size_t maxConcurrent);

// How many probes may run at once.
struct ProbesAllowed {
    std::size_t maxConcurrent = 1;
    std::string notice; // set when fewer than asked for are allowed, saying why
};

// The most probe slots, at least one, whose files fit in fileLimit.
std::size_t maxConcurrentWithin(std::size_t fileLimit);

// Raises this process's soft limit of open files up to its hard limit when maxConcurrent probes
// need more; when even the hard limit is too low, allows as many as it leaves room for. Windows
// has no such limit: as asked.
ProbesAllowed fitMaxConcurrentToOpenFileLimit(std::size_t maxConcurrent);

} // namespace quellary

#pragma once

#include <cstddef>
#include <string>

namespace quellary {

// Open files a host check may hold at once (its two servers' sockets), and the files the program
// holds besides (standard streams, the hosts file, the event loop's own).
inline constexpr std::size_t kFilesPerCheck = 2;
inline constexpr std::size_t kFilesBesidesChecks = 64;

// How many checks may run at once.
struct JobsAllowed {
    std::size_t jobs = 1;
    std::string notice; // set when fewer jobs than asked for are allowed, saying why
};

// Raises this process's soft limit of open files up to its hard limit when jobs checks at once
// need more; when even the hard limit is too low, allows as many checks as it leaves room for
// (at least one). Windows has no such limit: jobs as asked.
JobsAllowed fitJobsToOpenFileLimit(std::size_t jobs);

} // namespace quellary

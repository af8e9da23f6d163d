#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace quellary::faults {

// How a child process ended.
struct ChildEnd {
    bool exited = false;  // ended by returning from its body
    int signal = 0;       // the signal that ended it, when it did not exit
    bool overran = false; // outlived its time limit and was killed
    std::string report;   // what its body returned
};

// Runs body in a forked child and waits for it, at most limit, then kills it. The child may
// change its own limits, signals and user without touching this process; what the body
// returns comes back as report. POSIX only.
ChildEnd runInChild(const std::function<std::string()>& body, std::chrono::milliseconds limit);

} // namespace quellary::faults

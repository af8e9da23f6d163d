#pragma once

#include <string>
#include <vector>

namespace quellary {

// Runs quellary-check with its arguments (program name left out): checks the hosts, writes the
// results in the format asked for, and returns the exit code (see exit_codes.h).
int runCompanion(const std::vector<std::string>& arguments);

} // namespace quellary

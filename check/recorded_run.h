#pragma once

#include "check/host_check.h"

#include <string>
#include <vector>

namespace quellary {

// The log of a finished host check, exactly as the status check run writes it for that host:
// each log line followed by "\n" (the same lines, in the same order, from the same code).
std::string textLogOf(const HostCheckResult& result);

// The same log as lines, without their "\n".
std::vector<std::string> logLinesOf(const HostCheckResult& result);

} // namespace quellary

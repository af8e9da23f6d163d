#pragma once

#include "check/host_check.h"
#include "check/host_checker.h"

#include <string>
#include <vector>

namespace quellary::testkit {

// Checks every one of hosts with options, as the companion does, and returns the results in the
// order they were finished.
std::vector<HostCheckResult> checkAll(const HostCheckerOptions& options, std::vector<std::string> hosts);

} // namespace quellary::testkit

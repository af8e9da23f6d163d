#pragma once

#include <cstdint>

namespace quellary {

// Names a check for HostChecker::cancel; never 0.
using CheckId = std::uint64_t;

} // namespace quellary

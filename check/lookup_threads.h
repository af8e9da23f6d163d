#pragma once

#include <functional>

namespace quellary {

// Runs job on one of a few threads kept for blocking name lookups. The threads are detached and
// never joined, so a lookup that the system never answers cannot hold up the program's exit.
// Throws std::system_error when no thread is running and none can be started.
void runOnLookupThread(std::function<void()> job);

} // namespace quellary

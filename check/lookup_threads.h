#pragma once

#include <functional>

namespace quellary {

// Runs job on one of a few threads kept for blocking name lookups, unless stillWanted says no by
// the time a thread takes it: a lookup whose check has ended is never started. The threads are
// detached and never joined, so a lookup that the system never answers cannot hold up the
// program's exit. stillWanted runs on a lookup thread and must be cheap and thread-safe.
// Returns false, running nothing, when so many lookups wait that this one would not start in
// time. Throws std::system_error when no thread is running and none can be started.
bool runOnLookupThread(std::function<void()> job, std::function<bool()> stillWanted);

} // namespace quellary

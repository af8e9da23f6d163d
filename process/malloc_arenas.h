#pragma once

namespace quellary {

// Lets the C library's allocator keep at most count arenas, unless MALLOC_ARENA_MAX says
// otherwise. glibc gives each thread that allocates an arena of its own, and each keeps the memory
// freed in it for reuse: for a service of a few threads that hand big documents to each other,
// that is tens of MiB held idle. Call it before any other thread starts; nothing elsewhere.
void limitMallocArenas(int count);

} // namespace quellary

/*
 * Caps glibc's malloc arenas unless the environment variable is set, even to an empty value.
 */
#include "process/malloc_arenas.h"

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quellary {

void limitMallocArenas([[maybe_unused]] int count)
{
#if defined(__GLIBC__)
    if (std::getenv("MALLOC_ARENA_MAX") == nullptr)
        ::mallopt(M_ARENA_MAX, count);
#endif
}

} // namespace quellary

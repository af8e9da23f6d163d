#pragma once

#include <cstdio>
#include <cstdlib>

namespace quellary::fuzz {

// Stops the fuzzer with a message when a property does not hold; libFuzzer then saves the input.
inline void require(bool holds, const char* property)
{
    if (!holds) {
        std::fprintf(stderr, "property broken: %s\n", property);
        std::abort();
    }
}

} // namespace quellary::fuzz

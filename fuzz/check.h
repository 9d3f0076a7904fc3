#pragma once

#include <cstdio>

namespace fuzz {

// A broken invariant must stop libFuzzer as a crash, so that it keeps the input.
inline void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "broken invariant: %s\n", what);
        __builtin_trap();
    }
}

} // namespace fuzz

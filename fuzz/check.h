#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzz {

// A broken invariant must stop libFuzzer as a crash, so that it keeps the input.
inline void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "broken invariant: %s\n", what);
        __builtin_trap();
    }
}

// A reported finding named in VARNOK_FUZZ_TOLERATE (comma separated) is let through, so that a
// long run can look past it until the fix lands.
inline bool tolerated(const char *finding)
{
    const char *list = std::getenv("VARNOK_FUZZ_TOLERATE");
    if (!list)
        return false;
    const std::size_t length = std::strlen(finding);
    for (const char *p = list; *p;) {
        const char *end = std::strchr(p, ',');
        const std::size_t n = end ? std::size_t(end - p) : std::strlen(p);
        if (n == length && std::strncmp(p, finding, n) == 0)
            return true;
        if (!end)
            break;
        p = end + 1;
    }
    return false;
}

} // namespace fuzz

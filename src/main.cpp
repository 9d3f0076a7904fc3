#include <cstdio>

int main()
{
    std::puts("Varnok: the game window is not built yet; run ./check to run the tests.");
    return 0;
}

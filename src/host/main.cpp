// The game program's entry. Until the start-up is built it only tells its version.
#include <cstdio>

int main(int, char**) {
    std::printf("Kestrun port %s\n", KN_VERSION);
    return 0;
}

// Prints the real and the effective user it runs as: what pkexec made of its caller.
#include <unistd.h>

#include <cstdio>

int main() {
    std::printf("%u %u\n", static_cast<unsigned>(::getuid()), static_cast<unsigned>(::geteuid()));
    return 0;
}

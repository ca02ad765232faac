// bench_checksum FILE: prints FileChecksum(FILE) and the seconds the call took.
// The benchmark times the whole process, as it times cat and cksum.
#include "files/Checksum.h"

#include <chrono>
#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_checksum FILE\n");
        return 64;
    }
    const auto t0 = std::chrono::steady_clock::now();
    const int32_t sum = veltoweb::FileChecksum(QString::fromLocal8Bit(argv[1]));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
    std::printf("%d %.6f\n", sum, took.count());
    return sum < 0 ? 1 : 0;
}

#include "files/Checksum.h"

#include "files/FolderFiles.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <unistd.h>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace veltoweb {

namespace {

// The file is summed in blocks of 16384 bytes; sixteen of them are fetched
// per read, since on a file in the page cache the cost of a read call, not
// of the copy, is what limits a small buffer. The buffer has a fixed size, so
// memory use does not grow with the file.
constexpr size_t kBlock = 16384;
constexpr size_t kBuffer = 16 * kBlock;

#if defined(__x86_64__) && defined(__GNUC__)
// The same with 32-byte registers, where the processor has them.
__attribute__((target("avx2"))) uint64_t sumBytesAvx2(const unsigned char *p, size_t n)
{
    const __m256i zero = _mm256_setzero_si256();
    __m256i acc = _mm256_setzero_si256();
    size_t i = 0;
    for (; i + 128 <= n; i += 128) {
        const __m256i a = _mm256_sad_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i)), zero);
        const __m256i b = _mm256_sad_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i + 32)), zero);
        const __m256i c = _mm256_sad_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i + 64)), zero);
        const __m256i d = _mm256_sad_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i + 96)), zero);
        acc = _mm256_add_epi64(acc, _mm256_add_epi64(_mm256_add_epi64(a, b), _mm256_add_epi64(c, d)));
    }
    const __m128i half = _mm_add_epi64(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
    uint64_t sum = static_cast<uint64_t>(_mm_cvtsi128_si64(half))
                   + static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(half, half)));
    for (; i < n; ++i)
        sum += p[i];
    return sum;
}
#endif

}  // namespace

// Only the sum modulo 256 matters, and a 64-bit total cannot wrap for any
// file, so the order of the additions is free.
uint64_t ByteSum(const unsigned char *p, size_t n)
{
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        return sumBytesAvx2(p, n);
#endif
    uint64_t sum = 0;
    size_t i = 0;
#if defined(__SSE2__)
    // psadbw against zero adds 8 bytes into each 64-bit lane: 64 bytes per pass.
    const __m128i zero = _mm_setzero_si128();
    __m128i acc = _mm_setzero_si128();
    for (; i + 64 <= n; i += 64) {
        const __m128i a = _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i)), zero);
        const __m128i b = _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + 16)), zero);
        const __m128i c = _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + 32)), zero);
        const __m128i d = _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + 48)), zero);
        acc = _mm_add_epi64(acc, _mm_add_epi64(_mm_add_epi64(a, b), _mm_add_epi64(c, d)));
    }
    sum = static_cast<uint64_t>(_mm_cvtsi128_si64(acc))
          + static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(acc, acc)));
#endif
    for (; i < n; ++i)
        sum += p[i];
    return sum;
}

bool ReadBlocks(int fd, const std::function<void(const unsigned char *, size_t)> &sink)
{
    // On the heap (the caller's stack may be small), page-aligned (the kernel
    // copies into an aligned buffer faster), and kept for the thread's next
    // call: a run checks many files, and a fresh buffer this size is a fresh mapping.
    struct FreeBuffer {
        void operator()(unsigned char *p) const { std::free(p); }
    };
    thread_local std::unique_ptr<unsigned char, FreeBuffer> buf;
    if (!buf)
        buf.reset(static_cast<unsigned char *>(std::aligned_alloc(4096, kBuffer)));
    if (!buf)
        return false;
    for (;;) {
        const ssize_t n = ::read(fd, buf.get(), kBuffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        sink(buf.get(), static_cast<size_t>(n));
    }
}

int32_t FileChecksum(const QString &path)
{
    // Only a plain file is summed: a link in its place is not followed, and a
    // FIFO or device in its place neither blocks the open nor is read.
    int fd = -1;
    if (OpenFolderFile(path, FolderFileMode::Read, fd) != 0)
        return -1;
    int64_t bytes = 0;
    const int32_t sum = FileChecksum(fd, bytes);
    ::close(fd);
    return sum;
}

int32_t FileChecksum(int fd, int64_t &bytes)
{
    uint64_t sum = 0;
    bytes = 0;
    const bool read = ReadBlocks(fd, [&](const unsigned char *p, size_t n) {
        sum += ByteSum(p, n);
        bytes += static_cast<int64_t>(n);
    });
    return read ? static_cast<int32_t>(sum & 0xFF) : -1;
}

}  // namespace veltoweb

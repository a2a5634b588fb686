#include "storage/bank_json.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Eight bytes at a time, the last few one by one.
void scramble_words(char* bytes, std::size_t size, unsigned char key)
{
    const std::uint64_t mask = 0x0101010101010101ULL * key;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        word ^= mask;
        std::memcpy(bytes + i, &word, 8);
    }
    for (; i < size; ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ key);
}

#if defined(__x86_64__)
// 128 bytes a turn with AVX2, where the processor has it: a large bank's
// bytes are unscrambled at the speed of the cache they are still in.
__attribute__((target("avx2"))) std::size_t scramble_avx2(char* bytes, std::size_t size, unsigned char key)
{
    const __m256i mask = _mm256_set1_epi8(static_cast<char>(key));
    std::size_t i = 0;
    for (; i + 128 <= size; i += 128) {
        auto* at = reinterpret_cast<__m256i*>(bytes + i);
        const __m256i a = _mm256_xor_si256(_mm256_loadu_si256(at), mask);
        const __m256i b = _mm256_xor_si256(_mm256_loadu_si256(at + 1), mask);
        const __m256i c = _mm256_xor_si256(_mm256_loadu_si256(at + 2), mask);
        const __m256i d = _mm256_xor_si256(_mm256_loadu_si256(at + 3), mask);
        _mm256_storeu_si256(at, a);
        _mm256_storeu_si256(at + 1, b);
        _mm256_storeu_si256(at + 2, c);
        _mm256_storeu_si256(at + 3, d);
    }
    for (; i + 32 <= size; i += 32) {
        auto* at = reinterpret_cast<__m256i*>(bytes + i);
        _mm256_storeu_si256(at, _mm256_xor_si256(_mm256_loadu_si256(at), mask));
    }
    return i;
}
#endif

} // namespace

void scramble(char* bytes, std::size_t size, unsigned char key)
{
    std::size_t done = 0;
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        done = scramble_avx2(bytes, size, key);
#endif
    scramble_words(bytes + done, size - done, key);
}

void scramble(std::string& bytes, unsigned char key) { scramble(bytes.data(), bytes.size(), key); }

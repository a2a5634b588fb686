#include "storage/bank_json.h"

#include <cstdint>
#include <cstring>

void scramble(char* bytes, std::size_t size, unsigned char key)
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

void scramble(std::string& bytes, unsigned char key) { scramble(bytes.data(), bytes.size(), key); }

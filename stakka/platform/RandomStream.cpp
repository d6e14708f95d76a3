// Seeds for named streams and seeds from the operating system.
#include "stakka/platform/RandomStream.h"

#include <random>

namespace stakka {

std::uint64_t RandomStream::childSeed(std::uint64_t seed, const char* stream) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;  // FNV-1a, 64 bits
    for (const char* c = stream; *c != '\0'; ++c) {
        hash ^= static_cast<unsigned char>(*c);
        hash *= 0x100000001b3ULL;
    }
    std::uint64_t state = hash;
    std::uint64_t mixed = seed ^ splitMix64(state);
    return splitMix64(mixed);
}

std::uint64_t RandomStream::entropySeed() {
    std::random_device entropy;
    // random_device gives 32 bits a call.
    const auto high = static_cast<std::uint64_t>(entropy()) & 0xffffffffULL;
    const auto low = static_cast<std::uint64_t>(entropy()) & 0xffffffffULL;
    return high << 32 | low;
}

}  // namespace stakka

// The project's own pseudo-random generator and its two derived draws, written out in 64-bit
// integer arithmetic so that a seed gives the same numbers with every compiler, standard library
// and processor:
// - the generator is xoshiro256** 1.0 (Blackman and Vigna, 2018): 32 bytes of state, a period of
//   2^256 - 1; a 64-bit seed fills the state through SplitMix64 (Steele, Lea and Flood, 2014),
//   which never leaves it all zero;
// - a whole number in [0, n) is Lemire's multiply-and-reject method (2019) on the top 32 bits of a
//   draw: exactly uniform, one draw in almost every call;
// - a double in [0, 1) is the top 53 bits of a draw times 2^-53: every multiple of 2^-53 in [0, 1)
//   equally likely, never 1.0.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>
#include <limits>

namespace stakka {

class RandomStream {
  public:
    using result_type = std::uint64_t;

    // A stream started from the seed; the same seed always gives the same stream.
    explicit RandomStream(std::uint64_t seed) { reseed(seed); }

    // Starts the stream again from the seed.
    void reseed(std::uint64_t seed) {
        std::uint64_t state = seed;
        for (std::uint64_t& word : s) word = splitMix64(state);
    }

    // The next 64 random bits.
    std::uint64_t next() {
        const std::uint64_t result = rotl(s[1] * 5, 7) * 9;
        const std::uint64_t t = s[1] << 17;
        s[2] ^= s[0];
        s[3] ^= s[1];
        s[1] ^= s[2];
        s[0] ^= s[3];
        s[2] ^= t;
        s[3] = rotl(s[3], 45);
        return result;
    }

    // A whole number in [0, n), each equally likely; n must be at least 1.
    std::uint32_t below(std::uint32_t n) {
        assert(n >= 1 && "a draw from an empty range");
        std::uint64_t product = (next() >> 32) * n;
        auto low = static_cast<std::uint32_t>(product);
        if (low < n) {
            const std::uint32_t threshold = static_cast<std::uint32_t>(-n) % n;
            while (low < threshold) {
                product = (next() >> 32) * n;
                low = static_cast<std::uint32_t>(product);
            }
        }
        return static_cast<std::uint32_t>(product >> 32);
    }

    // A double in [0, 1): a multiple of 2^-53, never 1.0.
    double unitDouble() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

    // The standard library's generator interface, for the algorithms that take one (shuffles).
    std::uint64_t operator()() { return next(); }
    static constexpr std::uint64_t min() { return 0; }
    static constexpr std::uint64_t max() { return std::numeric_limits<std::uint64_t>::max(); }

    // One step of SplitMix64: advances the state by the golden-ratio increment and returns the
    // mixed value. Every 64-bit value follows from exactly one state.
    static std::uint64_t splitMix64(std::uint64_t& state) {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }

    // A seed of the named stream of a run's seed: an FNV-1a hash of the name mixed with the seed
    // through SplitMix64. Different names give unrelated streams of one seed, and the same seed
    // and name always give the same child seed.
    static std::uint64_t childSeed(std::uint64_t seed, const char* stream);

    // A 64-bit seed from the operating system's entropy source, for runs without a seed: every
    // value from 0 to 2^64 - 1 can be drawn.
    static std::uint64_t entropySeed();

  private:
    static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

    std::array<std::uint64_t, 4> s{};
};

}  // namespace stakka

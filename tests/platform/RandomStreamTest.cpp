// The project's generator against reference values, and the properties its draws promise. The
// SplitMix64 values are the published ones for seed 1234567; the others were computed with an
// independent implementation of the published algorithms in arbitrary-precision arithmetic.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <set>

#include "stakka/platform/RandomStream.h"

namespace stakka {
namespace {

TEST(RandomStreamTest, SplitMix64GivesThePublishedSequence) {
    std::uint64_t state = 1234567;
    const std::array<std::uint64_t, 5> expected{6457827717110365317ULL, 3203168211198807973ULL,
                                                9817491932198370423ULL, 4593380528125082431ULL,
                                                16408922859458223821ULL};
    for (const std::uint64_t value : expected) EXPECT_EQ(RandomStream::splitMix64(state), value);
}

TEST(RandomStreamTest, DrawsMatchTheReferenceImplementation) {
    RandomStream bits(42);
    for (const std::uint64_t value : {0x15780b2e0c2ec716ULL, 0x6104d9866d113a7eULL,
                                      0xae17533239e499a1ULL, 0xecb8ad4703b360a1ULL})
        EXPECT_EQ(bits.next(), value);

    RandomStream whole(42);
    for (const std::uint32_t value : {0u, 1u, 3u, 4u, 4u, 3u, 3u, 4u, 3u, 2u, 3u, 1u})
        EXPECT_EQ(whole.below(5), value);

    RandomStream unit(7);
    for (const double value : {0.7005764821796896, 0.2787512294737843, 0.8396274618764198})
        EXPECT_EQ(unit.unitDouble(), value);

    EXPECT_EQ(RandomStream::childSeed(1, "pieces"), 7034410358659762122ULL);
    EXPECT_EQ(RandomStream::childSeed(1, "player"), 5093899225420341902ULL);
}

TEST(RandomStreamTest, ReseedingStartsTheSameStreamAgain) {
    RandomStream stream(99);
    const std::uint64_t first = stream.next();
    stream.next();
    stream.reseed(99);
    EXPECT_EQ(stream.next(), first);
}

// Every value of a small range turns up about equally often, and none outside it: the rejection
// step keeps the draw exactly uniform even for ranges that do not divide 2^32.
TEST(RandomStreamTest, WholeNumbersCoverTheirRangeEvenly) {
    for (const std::uint32_t n : {1u, 2u, 5u, 7u, 24u, 3000000019u}) {
        RandomStream stream(n);
        constexpr int draws = 240000;
        std::array<int, 24> counts{};
        for (int i = 0; i < draws; ++i) {
            const std::uint32_t value = stream.below(n);
            ASSERT_LT(value, n);
            if (n <= counts.size()) ++counts[value];
        }
        if (n > counts.size()) continue;
        const double expected = static_cast<double>(draws) / n;
        for (std::uint32_t v = 0; v < n; ++v)
            EXPECT_NEAR(counts[v], expected, 6 * std::sqrt(expected))
                << "n " << n << ", value " << v;
    }
}

TEST(RandomStreamTest, UnitDoublesStayBelowOne) {
    RandomStream stream(3);
    double low = 1.0;
    double high = 0.0;
    for (int i = 0; i < 100000; ++i) {
        const double value = stream.unitDouble();
        ASSERT_GE(value, 0.0);
        ASSERT_LT(value, 1.0);
        low = std::min(low, value);
        high = std::max(high, value);
    }
    EXPECT_LT(low, 0.001);
    EXPECT_GT(high, 0.999);
}

TEST(RandomStreamTest, StreamNamesAndSeedsGiveDistinctChildren) {
    std::set<std::uint64_t> children;
    for (std::uint64_t seed = 0; seed < 100; ++seed)
        for (const char* stream : {"pieces", "player", ""})
            children.insert(RandomStream::childSeed(seed, stream));
    EXPECT_EQ(children.size(), 300u);
}

}  // namespace
}  // namespace stakka

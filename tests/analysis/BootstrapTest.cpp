// The BCa bootstrap interval of a mean: exact on small samples (worked out by hand below),
// repeatable and order-free on larger ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stakka/analysis/Bootstrap.h"

namespace stakka {
namespace {

TEST(BootstrapTest, FewerThanTwoValuesHaveNoIntervalAndEqualValuesAPoint) {
    EXPECT_FALSE(Bootstrap().bcaInterval(std::vector<double>{}, 0.95));
    EXPECT_FALSE(Bootstrap().bcaInterval(std::vector<double>{7.5}, 0.95));
    EXPECT_EQ(Bootstrap().bcaInterval(std::vector<double>{2, 2, 2, 2, 2}, 0.95),
              (Interval{2.0, 2.0}));
}

TEST(BootstrapTest, SmallSamplesGiveTheCorrectedQuantilesOfAllDraws) {
    struct Case {
        const char* name;
        std::vector<double> sample;
        double low;
        double high;
    };
    const std::vector<Case> cases{
        // 1 and 3: the four draws have means 1, 2, 2, 3; no bias (half the draws below the mean,
        // ties counted half) and no skew, so the quantiles at 2.5% and 97.5% interpolate at
        // positions 0.075 and 2.925 of the sorted means.
        {"two values", {3.0, 1.0}, 1.075, 2.925},
        // 0, 0, 3: a draw's mean is the number k of threes drawn, of 27 draws 8 have k = 0, 12
        // k = 1, 6 k = 2 and 1 k = 3. The share below the mean 1 is (8 + 12 / 2) / 27, so
        // z0 = Phi^-1(14 / 27) = 0.046436; the jackknife's differences -1/2, -1/2, 1 give
        // a = 0.75 / (6 * 1.5^1.5) = 0.068041. The corrected levels are Phi(-1.646656) = 0.049815
        // and Phi(2.370049) = 0.991107, at positions 1.295 (a zero) and 25.769 (between the last
        // two and the three) of the sorted means. The plain percentiles would end at 2.35.
        {"skewed: the upper end moves out", {0.0, 3.0, 0.0}, 0.0, 2.768787},
    };
    for (const Case& c : cases) {
        const auto interval = Bootstrap().bcaInterval(c.sample, 0.95);
        ASSERT_TRUE(interval) << c.name;
        EXPECT_NEAR(interval->low, c.low, 1e-5) << c.name;
        EXPECT_NEAR(interval->high, c.high, 1e-5) << c.name;
    }
}

TEST(BootstrapTest, RandomDrawsRepeatAndDoNotDependOnTheOrder) {
    std::vector<double> sample;
    for (int i = 0; i < 30; ++i) sample.push_back((i * 37) % 11);
    const auto first = Bootstrap().bcaInterval(sample, 0.9);
    const auto again = Bootstrap().bcaInterval(sample, 0.9);
    const std::vector<double> reversed(sample.rbegin(), sample.rend());
    const auto turned = Bootstrap().bcaInterval(reversed, 0.9);
    ASSERT_TRUE(first && again && turned);
    EXPECT_EQ(*first, *again);
    EXPECT_EQ(*first, *turned);
    double mean = 0.0;
    for (const double value : sample) mean += value / 30.0;
    EXPECT_LT(first->low, mean);
    EXPECT_GT(first->high, mean);
    const auto wider = Bootstrap().bcaInterval(sample, 0.99);
    EXPECT_LT(wider->low, first->low);
    EXPECT_GT(wider->high, first->high);
}

}  // namespace
}  // namespace stakka

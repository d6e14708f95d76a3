// The bootstrap interval of a mean: exact on small samples (worked out by hand below), repeatable
// on larger ones, and the normal interval on very large ones.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "stakka/analysis/Bootstrap.h"

namespace stakka {
namespace {

TEST(BootstrapTest, SmallSamplesGiveTheExactPercentilesOfAllDraws) {
    struct Case {
        const char* name;
        std::vector<double> sample;
        double low;
        double high;
    };
    // Four values 0, 0, 0, 4: a draw's mean is the number k of draws of the 4, binomial(4, 1/4).
    // Of the 256 draws 81 have k = 0, 108 k = 1, 54 k = 2, 12 k = 3 and 1 k = 4; the interval is
    // v[6] and v[249] of the sorted means (6 = floor(256 / 40)), that is 0 and 3.
    const std::vector<Case> cases{
        {"empty", {}, 0.0, 0.0},
        {"one value", {7.5}, 7.5, 7.5},
        {"two values: all four draws, none cut", {1.0, 3.0}, 1.0, 3.0},
        {"three values: 27 draws, none cut", {6.0, 0.0, 3.0}, 0.0, 6.0},
        {"four values", {0.0, 4.0, 0.0, 0.0}, 0.0, 3.0},
        {"equal values", {2.0, 2.0, 2.0, 2.0, 2.0}, 2.0, 2.0},
    };
    for (const Case& c : cases) {
        const Bootstrap::Interval interval = Bootstrap().meanInterval(c.sample);
        EXPECT_DOUBLE_EQ(interval.low, c.low) << c.name;
        EXPECT_DOUBLE_EQ(interval.high, c.high) << c.name;
    }
}

TEST(BootstrapTest, RandomDrawsRepeatAndStayInsideTheSample) {
    std::vector<double> sample;
    for (int i = 0; i < 30; ++i) {
        sample.push_back((i * 37) % 11);
    }
    const Bootstrap::Interval first = Bootstrap().meanInterval(sample);
    const Bootstrap::Interval again = Bootstrap().meanInterval(sample);
    EXPECT_EQ(first.low, again.low);
    EXPECT_EQ(first.high, again.high);
    // The same figures in another order: the draws pick positions, the interval must not care.
    std::vector<double> reversed(sample.rbegin(), sample.rend());
    const Bootstrap::Interval turned = Bootstrap().meanInterval(reversed);
    EXPECT_EQ(first.low, turned.low);
    EXPECT_EQ(first.high, turned.high);
    double mean = 0.0;
    for (const double value : sample) {
        mean += value / 30.0;
    }
    EXPECT_LT(first.low, mean);
    EXPECT_GT(first.high, mean);
    EXPECT_GE(first.low, 0.0);
    EXPECT_LE(first.high, 10.0);
}

TEST(BootstrapTest, LargeSamplesUseTheNormalInterval) {
    Bootstrap::Settings settings;
    settings.normalFrom = 4;
    // 0, 2, 0, 2: mean 1, sample variance 4/3, standard error sqrt(4/3/4) = sqrt(1/3).
    const Bootstrap::Interval interval = Bootstrap(settings).meanInterval({0.0, 2.0, 0.0, 2.0});
    EXPECT_DOUBLE_EQ(interval.low, 1.0 - 1.96 * std::sqrt(1.0 / 3.0));
    EXPECT_DOUBLE_EQ(interval.high, 1.0 + 1.96 * std::sqrt(1.0 / 3.0));
}

}  // namespace
}  // namespace stakka

// Student's t interval against intervals worked out by hand from printed t tables, the names the
// rule gives itself, and its coverage: the share of samples whose interval holds the true mean.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "stakka/analysis/IntervalRule.h"

namespace stakka {
namespace {

TEST(IntervalRuleTest, StudentIntervalsMatchHandComputedOnes) {
    struct Case {
        const char* name;
        std::vector<double> sample;
        double level;
        double mean;
        double half;  // t quantile x s / sqrt(n)
    };
    // t tables: t(0.975; 1) = 12.706205, t(0.975; 4) = 2.776445, t(0.95; 4) = 2.131847,
    // t(0.995; 2) = 9.924843.
    const std::vector<Case> cases{
        // s = sqrt(8), standard error 2.
        {"two seeds", {14.0, 10.0}, 0.95, 12.0, 12.706205 * 2.0},
        // s = sqrt(2.5), standard error sqrt(0.5).
        {"five seeds", {5.0, 1.0, 4.0, 2.0, 3.0}, 0.95, 3.0, 2.776445 * std::sqrt(0.5)},
        {"five seeds at 90%", {1.0, 2.0, 3.0, 4.0, 5.0}, 0.90, 3.0, 2.131847 * std::sqrt(0.5)},
        // 0, 3, 6: s = 3, standard error sqrt(3).
        {"three seeds at 99%", {0.0, 6.0, 3.0}, 0.99, 3.0, 9.924843 * std::sqrt(3.0)},
        {"equal values", {4.0, 4.0, 4.0}, 0.95, 4.0, 0.0},
    };
    for (const Case& c : cases) {
        const IntervalRule rule(IntervalRule::Method::studentT, c.level);
        const auto interval = rule.meanInterval(c.sample);
        ASSERT_TRUE(interval) << c.name;
        EXPECT_NEAR(interval->low, c.mean - c.half, 1e-5) << c.name;
        EXPECT_NEAR(interval->high, c.mean + c.half, 1e-5) << c.name;
    }
}

TEST(IntervalRuleTest, OneSeedHasNoInterval) {
    for (const auto method : {IntervalRule::Method::studentT, IntervalRule::Method::bca}) {
        EXPECT_FALSE(IntervalRule(method, 0.95).meanInterval(std::vector<double>{1800.0}));
        EXPECT_FALSE(IntervalRule(method, 0.95).meanInterval(std::vector<double>{}));
    }
}

TEST(IntervalRuleTest, NamesSayTheLevelAndTheMethod) {
    EXPECT_EQ(IntervalRule().name(), "95% t interval");
    EXPECT_EQ(IntervalRule(IntervalRule::Method::bca, 0.9).name(), "90% BCa bootstrap interval");
    EXPECT_EQ(IntervalRule(IntervalRule::Method::studentT, 0.995).levelText(), "99.5%");
    EXPECT_EQ(IntervalRule::methodNamed("bca"), IntervalRule::Method::bca);
    EXPECT_EQ(IntervalRule::methodNamed("t"), IntervalRule::Method::studentT);
    EXPECT_FALSE(IntervalRule::methodNamed("percentile"));
    for (const double level : {0.0, 1.0, -0.5, 95.0, std::nan("")}) {
        EXPECT_THROW(IntervalRule(IntervalRule::Method::studentT, level), std::invalid_argument)
            << level;
    }
}

// 2000 samples of normal figures: the t interval must cover the true mean close to its level at
// every sample size, also at two and three seeds where a plain bootstrap covers about half and
// three quarters of the time. Binomial spread of the share: about 0.005.
TEST(IntervalRuleTest, StudentIntervalsHoldTheirLevelOnFewSeeds) {
    std::mt19937_64 generator(7);
    std::normal_distribution<double> figure(1850.0, 90.0);
    for (const std::size_t n : {2u, 3u, 5u, 20u}) {
        int covered = 0;
        constexpr int SAMPLES = 2000;
        for (int k = 0; k < SAMPLES; ++k) {
            std::vector<double> sample(n);
            for (double& value : sample) value = figure(generator);
            const auto interval = IntervalRule().meanInterval(sample);
            covered += interval->low <= 1850.0 && 1850.0 <= interval->high ? 1 : 0;
        }
        const double share = static_cast<double>(covered) / SAMPLES;
        EXPECT_NEAR(share, 0.95, 0.02) << n << " seeds";
    }
}

}  // namespace
}  // namespace stakka

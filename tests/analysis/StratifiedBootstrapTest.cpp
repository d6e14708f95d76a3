// The stratified percentile bootstrap: exact on samples small enough for every draw (worked out by
// hand below), repeatable and order-free on larger ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stakka/analysis/StratifiedBootstrap.h"

namespace stakka {
namespace {

using Statistic = StratifiedBootstrap::Statistic;

StratifiedBootstrap atLevel(double level) {
    return StratifiedBootstrap(StratifiedBootstrap::Settings{.level = level});
}

TEST(StratifiedBootstrapTest, SmallSamplesGiveThePercentilesOfEveryDraw) {
    struct Case {
        const char* name;
        Statistic statistic;
        double level;
        std::vector<std::vector<double>> strata;
        double low;
        double high;
    };
    const std::vector<Case> cases{
        // 0 and 10: the four draws have means 0, 5, 5, 10; the 2.5% and 97.5% percentiles sit at
        // positions 0.075 and 2.925 of them.
        {"mean of two", Statistic::mean, 0.95, {{10, 0}}, 0.375, 9.625},
        // Two strata of one seed each always draw the same two figures: the mean is 5 in every
        // resample, where pooling them into one stratum gives the interval above.
        {"each stratum to its own size", Statistic::mean, 0.95, {{0}, {10}}, 5.0, 5.0},
        // Medians of three draws of 1, 2, 4: 7 of the 27 draws hold two 1s or more, 7 two 4s or
        // more, 13 have median 2. At 50%, positions 6.5 and 19.5 of the sorted medians fall
        // between the last 1 and the first 2, and between the last 2 and the first 4.
        {"median of three", Statistic::median, 0.5, {{4, 1, 2}}, 1.5, 3.0},
        // At 90%, positions 1.3 and 24.7: among the 1s and among the 4s.
        {"median of three at 90%", Statistic::median, 0.9, {{4, 1, 2}}, 1.0, 4.0},
        // The IQM of three cuts nothing (floor(3 / 4) = 0): the mean's interval. The 27 draws'
        // sums of 0, 0, 3: 8 draws sum 0, 12 sum 3, 6 sum 6, 1 sums 9; at 50% positions 6.5 and
        // 19.5 give means 0 and (1 + 2) / 2.
        {"IQM of three", Statistic::interquartileMean, 0.5, {{0, 3, 0}}, 0.0, 1.5},
    };
    for (const Case& c : cases) {
        const auto interval = atLevel(c.level).interval(c.statistic, c.strata);
        ASSERT_TRUE(interval) << c.name;
        EXPECT_NEAR(interval->low, c.low, 1e-12) << c.name;
        EXPECT_NEAR(interval->high, c.high, 1e-12) << c.name;
    }
}

TEST(StratifiedBootstrapTest, SuperiorityResamplesBothSidesApart) {
    // A = {1}, B = {0, 2}: B's four draws beat A's 1 with probability 1, 1/2, 1/2 and 0.
    const auto superiority =
        StratifiedBootstrap().superiority(std::vector<double>{1}, std::vector<double>{2, 0});
    ASSERT_TRUE(superiority);
    EXPECT_EQ(superiority->estimate, 0.5);
    EXPECT_NEAR(superiority->interval.low, 0.0375, 1e-12);
    EXPECT_NEAR(superiority->interval.high, 0.9625, 1e-12);
    EXPECT_FALSE(StratifiedBootstrap().superiority(std::vector<double>{}, std::vector<double>{1}));
}

TEST(StratifiedBootstrapTest, TooFewFiguresHaveNoInterval) {
    for (const Statistic statistic :
         {Statistic::mean, Statistic::median, Statistic::interquartileMean}) {
        EXPECT_FALSE(StratifiedBootstrap().interval(statistic, std::vector<double>{}));
        EXPECT_FALSE(StratifiedBootstrap().interval(statistic, std::vector<double>{3.0}));
    }
}

TEST(StratifiedBootstrapTest, RandomDrawsRepeatDoNotDependOnTheOrderAndHoldTheEstimate) {
    std::vector<double> sample;
    for (int i = 0; i < 40; ++i) sample.push_back((i * 37) % 23 + 0.25 * i);
    const std::vector<double> reversed(sample.rbegin(), sample.rend());
    for (const Statistic statistic :
         {Statistic::mean, Statistic::median, Statistic::interquartileMean}) {
        const auto first = StratifiedBootstrap().interval(statistic, sample);
        const auto turned = StratifiedBootstrap().interval(statistic, reversed);
        ASSERT_TRUE(first && turned);
        EXPECT_EQ(*first, *turned);
        const double estimate = StratifiedBootstrap::of(statistic, sample);
        EXPECT_LT(first->low, estimate) << StratifiedBootstrap::nameOf(statistic);
        EXPECT_GT(first->high, estimate) << StratifiedBootstrap::nameOf(statistic);
    }
    // Another seed of the resampling draws other resamples.
    const auto other = StratifiedBootstrap({.seed = 7}).interval(Statistic::mean, sample);
    const auto first = StratifiedBootstrap().interval(Statistic::mean, sample);
    EXPECT_NE(*other, *first);
}

TEST(StratifiedBootstrapTest, RefusesLevelsOutsideTheOpenInterval) {
    for (const double level : {0.0, 1.0, -0.5, 2.0}) {
        EXPECT_THROW(atLevel(level), std::invalid_argument) << level;
    }
    EXPECT_THROW(StratifiedBootstrap({.resamples = 0}), std::invalid_argument);
}

}  // namespace
}  // namespace stakka

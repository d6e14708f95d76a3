// Welch's and the paired t interval of a difference, and the probability of superiority, on
// hand-made samples worked out in the comments (t tables: t(0.975; 4) = 2.776445,
// t(0.975; 2) = 4.302653).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "stakka/analysis/Comparison.h"

namespace stakka {
namespace {

TEST(ComparisonTest, WelchOnEqualSpreadsHasThePooledDegrees) {
    // 1, 2, 3 against 4, 5, 6: both variances 1, standard error sqrt(1/3 + 1/3), and
    // (2/3)^2 / (2 (1/3)^2 / 2) = 4 degrees of freedom.
    const auto d =
        Comparison::welch(std::vector<double>{1, 2, 3}, std::vector<double>{6, 4, 5}, {});
    EXPECT_EQ(d.test, Difference::Test::welch);
    EXPECT_DOUBLE_EQ(d.difference, 3.0);
    EXPECT_NEAR(d.degrees, 4.0, 1e-12);
    EXPECT_NEAR(d.standardError, std::sqrt(2.0 / 3.0), 1e-12);
    ASSERT_TRUE(d.interval);
    EXPECT_NEAR(d.interval->low, 3.0 - 2.776445 * std::sqrt(2.0 / 3.0), 1e-5);
    EXPECT_NEAR(d.interval->high, 3.0 + 2.776445 * std::sqrt(2.0 / 3.0), 1e-5);
}

TEST(ComparisonTest, WelchDegreesFollowTheSmallerNoisierSide) {
    // 1..5 (variance 2.5, over 5: 0.5) against 2, 4, 6 (variance 4, over 3: 4/3):
    // (0.5 + 4/3)^2 / (0.5^2 / 4 + (4/3)^2 / 2) = 3.361111 / 0.951389 = 3.532847.
    const auto d =
        Comparison::welch(std::vector<double>{1, 2, 3, 4, 5}, std::vector<double>{2, 4, 6}, {});
    EXPECT_DOUBLE_EQ(d.difference, 1.0);
    EXPECT_NEAR(d.degrees, 3.532847, 1e-6);
    EXPECT_NEAR(d.standardError, std::sqrt(0.5 + 4.0 / 3.0), 1e-12);
}

TEST(ComparisonTest, SameSeedsArePairedWhateverTheirOrder) {
    // Seeds 1, 2, 3 score 10, 12, 14 under A and 11, 14, 15 under B: differences 1, 2, 1, mean
    // 4/3, standard deviation sqrt(1/3), standard error 1/3, 2 degrees of freedom.
    const std::vector<SeedFigure> a{{1, 10.0}, {2, 12.0}, {3, 14.0}};
    const std::vector<SeedFigure> b{{3, 15.0}, {1, 11.0}, {2, 14.0}};
    const auto d = Comparison::of(a, b, {});
    EXPECT_EQ(d.test, Difference::Test::paired);
    EXPECT_NEAR(d.difference, 4.0 / 3.0, 1e-12);
    EXPECT_NEAR(d.standardError, 1.0 / 3.0, 1e-12);
    EXPECT_DOUBLE_EQ(d.degrees, 2.0);
    ASSERT_TRUE(d.interval);
    EXPECT_NEAR(d.interval->low, 4.0 / 3.0 - 4.302653 / 3.0, 1e-5);
    EXPECT_NEAR(d.interval->high, 4.0 / 3.0 + 4.302653 / 3.0, 1e-5);
    EXPECT_EQ(d.pairsBetter, 0);
}

TEST(ComparisonTest, SeedsThatDifferOrAreUnnumberedAreNotPaired) {
    struct Case {
        const char* name;
        std::vector<SeedFigure> a;
        std::vector<SeedFigure> b;
    };
    const std::vector<Case> cases{
        {"one seed more", {{1, 10.0}, {2, 12.0}}, {{1, 11.0}, {2, 14.0}, {3, 9.0}}},
        {"other seeds", {{1, 10.0}, {2, 12.0}}, {{3, 11.0}, {4, 14.0}}},
        {"runs of a bare log",
         {{std::nullopt, 10.0}, {std::nullopt, 12.0}},
         {{std::nullopt, 11.0}, {std::nullopt, 14.0}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Comparison::of(c.a, c.b, {}).test, Difference::Test::welch) << c.name;
    }
    // One seed a side: a difference, no interval.
    const auto single =
        Comparison::of(std::vector<SeedFigure>{{1, 10.0}}, std::vector<SeedFigure>{{2, 7.0}}, {});
    EXPECT_DOUBLE_EQ(single.difference, -3.0);
    EXPECT_FALSE(single.interval);
}

TEST(ComparisonTest, SuperiorityCountsThePairsThatBWinsAndHalfTheTies) {
    struct Case {
        const char* name;
        std::vector<double> a;
        std::vector<double> b;
        double expected;
    };
    const std::vector<Case> cases{
        // a = 1 loses to no b; a = 2 ties twice (1); a = 3 loses to both 2s (2): 3 of 9 pairs.
        {"ties count half", {3, 1, 2}, {2, 4, 2}, 3.0 / 9.0},
        {"B always lower", {10, 11}, {1, 2, 3}, 1.0},
        {"B always higher", {1, 2}, {5}, 0.0},
        {"the same figure", {4}, {4}, 0.5},
        {"an empty side", {}, {4}, 0.5},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(Comparison::superiority(c.a, c.b), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace stakka

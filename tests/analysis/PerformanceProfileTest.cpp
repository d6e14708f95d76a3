// The performance profile of a few seeds, worked out by hand.
#include <gtest/gtest.h>

#include <vector>

#include "stakka/analysis/PerformanceProfile.h"

namespace stakka {
namespace {

TEST(PerformanceProfileTest, FractionBelowEachThresholdWithItsBand) {
    // Seeds 10 and 20. Below 5: none in every draw; below 15: one of two in the data, and 0, 1/2,
    // 1/2, 1 in the four draws; below 25: both always. A threshold equal to a figure does not count
    // it.
    const std::vector<std::vector<double>> strata{{20, 10}};
    const std::vector<double> thresholds{5, 10, 15, 25};
    const auto profile = PerformanceProfile::of(strata, thresholds, StratifiedBootstrap());
    ASSERT_EQ(profile.size(), 4u);
    const std::vector<double> fractions{0.0, 0.0, 0.5, 1.0};
    for (std::size_t t = 0; t < profile.size(); ++t) {
        EXPECT_EQ(profile[t].score, thresholds[t]);
        EXPECT_EQ(profile[t].fraction, fractions[t]) << thresholds[t];
        ASSERT_TRUE(profile[t].band);
    }
    EXPECT_EQ(*profile[0].band, (Interval{0.0, 0.0}));
    EXPECT_NEAR(profile[2].band->low, 0.0375, 1e-12);
    EXPECT_NEAR(profile[2].band->high, 0.9625, 1e-12);
    EXPECT_EQ(*profile[3].band, (Interval{1.0, 1.0}));
    EXPECT_FALSE(PerformanceProfile::of(std::vector<std::vector<double>>{{3}}, thresholds,
                                        StratifiedBootstrap())[0]
                     .band);
    EXPECT_EQ(PerformanceProfile::evenThresholds(0, 10, 3), (std::vector<double>{0, 5, 10}));
}

}  // namespace
}  // namespace stakka

// Median, interquartile mean and extremes of hand-made samples.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stakka/analysis/SampleSummary.h"

namespace stakka {
namespace {

TEST(SampleSummaryTest, MedianAndInterquartileMeanOfHandMadeSamples) {
    struct Case {
        const char* name;
        std::vector<double> values;
        double mean;
        double median;
        double iqm;
    };
    const std::vector<Case> cases{
        {"one value", {5.0}, 5.0, 5.0, 5.0},
        // floor(2 / 4) = 0 cut from each end: the interquartile mean is the mean.
        {"two values", {3.0, 1.0}, 2.0, 2.0, 2.0},
        // Exactly the two middle values; the outlier moves the mean only.
        {"four values", {10.0, 1.0, 3.0, 2.0}, 4.0, 2.5, 2.5},
        // One cut from each end: (2 + 3 + 4) / 3.
        {"five values", {100.0, 1.0, 2.0, 3.0, 4.0}, 22.0, 3.0, 3.0},
        // Two cut from each end: (3 + 4 + 5 + 6 + 7) / 5.
        {"nine values", {1, 2, 3, 4, 5, 6, 7, 8, 100}, 136.0 / 9.0, 5.0, 5.0},
        // Two cut from each end, the middle six whole: (4 + 8 + ... + 128) / 6 = 42, where
        // weighting the fourth and seventh value by half (the middle half of [0, 10)) would give
        // (2 + 8 + 16 + 32 + 64 + 64) / 5 = 37.2.
        {"ten values, not a multiple of four",
         {512, 1, 2, 4, 8, 16, 32, 64, 128, 256},
         102.3,
         24.0,
         42.0},
    };
    for (const Case& c : cases) {
        const SampleSummary summary = SampleSummary::of(c.values, IntervalRule());
        EXPECT_EQ(summary.count, static_cast<int>(c.values.size())) << c.name;
        EXPECT_DOUBLE_EQ(summary.mean, c.mean) << c.name;
        EXPECT_DOUBLE_EQ(summary.median, c.median) << c.name;
        EXPECT_DOUBLE_EQ(summary.interquartileMean, c.iqm) << c.name;
        EXPECT_EQ(summary.interval.has_value(), c.values.size() > 1) << c.name;
    }
    const SampleSummary summary = SampleSummary::of(std::vector<double>{4, 9, 1}, IntervalRule());
    EXPECT_EQ(summary.lowest, 1.0);
    EXPECT_EQ(summary.highest, 9.0);
    EXPECT_EQ(SampleSummary::of(std::vector<double>{}, IntervalRule()).count, 0);
}

}  // namespace
}  // namespace stakka

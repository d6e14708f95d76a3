// The comparison report's own figures worked out by hand: the effect size, the seeds needed to
// detect a difference, and what the data files hold.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "stakka/analysis/ComparisonReport.h"

namespace stakka {
namespace {

PhaseSummary phaseOf(const std::vector<double>& values, bool seeded) {
    PhaseSummary phase;
    phase.name = "eval";
    std::uint64_t seed = 1;
    for (const double value : values) {
        phase.perSeed.push_back({seeded ? std::optional(seed++) : std::nullopt, value});
    }
    return phase;
}

TEST(ComparisonReportTest, EffectSizeIsTheDifferenceOverThePooledSpread) {
    const ComparisonReport report(IntervalRule(), StratifiedBootstrap(), 1.0);
    // Variances 1 and 2.5 over 3 and 5 seeds: pooled (2 * 1 + 4 * 2.5) / 6 = 2; the means 2 and 6.
    const ComparisonRow row =
        report.row("A", "B", phaseOf({1, 2, 3}, false), phaseOf({4, 5, 6, 7, 8}, false));
    EXPECT_EQ(row.difference.test, Difference::Test::welch);
    EXPECT_DOUBLE_EQ(row.pooledSpread, std::sqrt(2.0));
    ASSERT_TRUE(row.effectSize);
    EXPECT_DOUBLE_EQ(*row.effectSize, 4.0 / std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(row.iqmB.estimate, 6.0);  // one cut from each end of five
    ASSERT_TRUE(row.superiority);
    EXPECT_DOUBLE_EQ(row.superiority->estimate, 0.0);  // no seed of B scores below one of A
    // No spread on either side: no effect size.
    EXPECT_FALSE(report.row("A", "B", phaseOf({2, 2}, false), phaseOf({3, 3}, false)).effectSize);
}

TEST(ComparisonReportTest, SeedsToDetectADifference) {
    // z(0.975) + z(0.8) = 1.959964 + 0.841621 = 2.801585; at a spread of 20 and D = 10 the ratio
    // is 5.60317, squared 31.3955: 63 seeds a side for two samples, 32 pairs.
    EXPECT_EQ(ComparisonReport::seedsToDetect(10, 20, false, 0.95), 63.0);
    EXPECT_EQ(ComparisonReport::seedsToDetect(10, 20, true, 0.95), 32.0);
    EXPECT_FALSE(ComparisonReport::seedsToDetect(10, 0, false, 0.95));
    EXPECT_FALSE(ComparisonReport::seedsToDetect(0, 5, false, 0.95));
    // Paired seeds take the spread of their differences: b - a = 1, 3, 2 has spread 1, so D = 1
    // needs ceil(2.801585^2) = 8 pairs.
    const ComparisonReport report(IntervalRule(), StratifiedBootstrap(), 1.0);
    const ComparisonRow row =
        report.row("A", "B", phaseOf({10, 20, 30}, true), phaseOf({11, 23, 32}, true));
    EXPECT_EQ(row.difference.test, Difference::Test::paired);
    EXPECT_EQ(row.seedsToDetect, 8.0);
}

TEST(ComparisonReportTest, TheFilesHoldEveryRowAndTheProvenance) {
    const ComparisonReport report(IntervalRule(), StratifiedBootstrap(), std::nullopt);
    const std::vector<ComparisonRow> rows{report.row(
        "gamma 0.8", "gamma, 0.5", phaseOf({1, 2, 3}, false), phaseOf({2, 3, 5}, false))};
    const std::string csv = report.csv(rows);
    const std::string header = csv.substr(0, csv.find('\n'));
    for (const char* column : {"a,b,phase,test,level,resamples,detect,seeds_a", ",effect_size,",
                               ",iqm_a,iqm_a_low,iqm_a_high,", ",superiority_low,",
                               ",commit,compiler,build_type,command_line"}) {
        EXPECT_NE(header.find(column), std::string::npos) << column;
    }
    EXPECT_NE(csv.find("\ngamma 0.8,\"gamma, 0.5\",eval,welch,0.95,10000,,3.0,3.0,"),
              std::string::npos)
        << csv;
    const auto json = nlohmann::json::parse(report.json(rows));
    EXPECT_TRUE(json.at("detect").is_null());
    EXPECT_EQ(json.at("comparisons").size(), 1u);
    EXPECT_EQ(json.at("comparisons")[0].at("b"), "gamma, 0.5");
    EXPECT_TRUE(json.at("comparisons")[0].at("seeds_to_detect").is_null());
    EXPECT_TRUE(json.at("provenance").contains("commit"));
}

}  // namespace
}  // namespace stakka

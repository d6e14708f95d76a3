// The printed table of a configuration: its columns stay apart whatever the figures' widths.
#include <gtest/gtest.h>

#include "stakka/analysis/SummaryTable.h"

namespace stakka {
namespace {

TEST(SummaryTableTest, FiguresAsWideAsTheirColumnsStayApart) {
    // Means, medians and extremes of ten characters ("12345678.0"), the width of their columns.
    Configuration configuration;
    configuration.name = "wide";
    for (std::uint64_t seed = 1; seed <= 2; ++seed) {
        SeedRun run;
        run.seed = seed;
        run.games.push_back({.number = 1, .phase = GameRecord::Phase::explore, .score = 12345678});
        configuration.seeds.push_back(run);
    }
    const ConfigurationSummary summary(configuration, ConfigurationSummary::Settings{});
    const std::string text = SummaryTable::text(1, configuration, summary, IntervalRule(), 0.0);
    EXPECT_EQ(text.find("12345678.012345678.0"), std::string::npos) << text;
    EXPECT_NE(text.find("12345678.0 "), std::string::npos) << text;
}

}  // namespace
}  // namespace stakka

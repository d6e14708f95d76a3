// An experiment's configurations set against the optimum of their own well: one exact solution per
// width, none built twice, none for a width the engine does not have.
#include <gtest/gtest.h>

#include "stakka/analysis/ExperimentSummary.h"

namespace stakka {
namespace {

Configuration recorded(const std::string& width) {
    Configuration configuration;
    configuration.settings = {{"width", width}};
    SeedRun seed;
    seed.seed = 1;
    seed.games = {{1, GameRecord::Phase::explore, 2500}, {2, GameRecord::Phase::greedy, 1900}};
    configuration.seeds = {seed};
    return configuration;
}

TEST(ExperimentSummaryTest, EachConfigurationIsSetAgainstTheOptimumOfItsOwnWell) {
    const Configuration six = recorded("6");
    const Configuration seven = recorded("7");
    const Configuration otherSeven = recorded("7");
    const Configuration edited = recorded("99");  // a hand-edited record: no well of the engine
    ExperimentSummary summary({&six, &seven, &edited, &otherSeven}, {});
    const GameAnalysis built(GameAnalysis::settingsFor(6), 6);
    summary.solve(&built);

    ASSERT_EQ(summary.analyses().size(), 2u);
    EXPECT_EQ(summary.analyses().at(6), &built) << "the analysis given is used, not built again";
    const GameAnalysis* wide = summary.analyses().at(7);
    EXPECT_EQ(wide->width(), 7);
    EXPECT_EQ(summary.optimum(0), built.stationaryOptimum().horizonScore);
    EXPECT_EQ(summary.optimum(1), wide->stationaryOptimum().horizonScore);
    EXPECT_EQ(summary.optimum(3), summary.optimum(1));
    EXPECT_NEAR(summary.optimum(1), 368.78, 0.01);
    EXPECT_EQ(summary.optimum(2), 0.0);
    // Solved once: a second call builds nothing new.
    summary.solve();
    EXPECT_EQ(summary.analyses().at(7), wide);
    EXPECT_EQ(summary.summary(1).phases().size(), 2u);
}

}  // namespace
}  // namespace stakka

// Statistics of one configuration's seeds, on two hand-made seeds whose figures are worked out in
// the comments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "stakka/analysis/ConfigurationSummary.h"

namespace stakka {
namespace {

using Phase = GameRecord::Phase;

Configuration twoSeeds() {
    Configuration configuration;
    SeedRun first;
    first.seed = 1;
    first.games = {{1, Phase::explore, 10}, {2, Phase::explore, 20}, {3, Phase::explore, 60},
                   {4, Phase::greedy, 8},   {5, Phase::greedy, 4},   {6, Phase::eval, 3}};
    SeedRun second;
    second.seed = 2;
    second.games = {{1, Phase::explore, 30}, {2, Phase::explore, 40}, {3, Phase::explore, 50},
                    {4, Phase::greedy, 2},   {5, Phase::greedy, 6},   {6, Phase::eval, 5}};
    configuration.seeds = {first, second};
    return configuration;
}

TEST(ConfigurationSummaryTest, PhaseMeansOverSeedsWithIntervalAndExtremes) {
    const ConfigurationSummary summary(twoSeeds(), 2);
    ASSERT_EQ(summary.phases().size(), 3u);
    struct Expected {
        Phase phase;
        int first;
        int last;
        double mean;
        double lowest;
        double highest;
    };
    // Seed means: explore 30 and 40, greedy 6 and 4, eval 3 and 5. With two seeds the exact
    // bootstrap interval runs from the lower seed mean to the higher.
    const Expected expected[] = {{Phase::explore, 1, 3, 35.0, 30.0, 40.0},
                                 {Phase::greedy, 4, 5, 5.0, 4.0, 6.0},
                                 {Phase::eval, 6, 6, 4.0, 3.0, 5.0}};
    for (std::size_t i = 0; i < 3; ++i) {
        const PhaseSummary& phase = summary.phases()[i];
        SCOPED_TRACE(std::string(GameRecord::phaseName(expected[i].phase)));
        EXPECT_EQ(phase.phase, expected[i].phase);
        EXPECT_EQ(phase.firstGame, expected[i].first);
        EXPECT_EQ(phase.lastGame, expected[i].last);
        EXPECT_EQ(phase.seeds, 2);
        EXPECT_DOUBLE_EQ(phase.mean, expected[i].mean);
        EXPECT_DOUBLE_EQ(phase.lowest, expected[i].lowest);
        EXPECT_DOUBLE_EQ(phase.highest, expected[i].highest);
        EXPECT_DOUBLE_EQ(phase.interval.low, expected[i].lowest);
        EXPECT_DOUBLE_EQ(phase.interval.high, expected[i].highest);
    }
}

TEST(ConfigurationSummaryTest, CurveAveragesMovingMeansThatRestartAtEachPhase) {
    const ConfigurationSummary summary(twoSeeds(), 2);
    // Moving means of two games, restarting at game 4 (greedy) and game 6 (eval):
    // seed 1: 10 15 40 | 8 6 | 3; seed 2: 30 35 45 | 2 4 | 5.
    const double means[] = {20.0, 25.0, 42.5, 5.0, 5.0, 4.0};
    const double lows[] = {10.0, 15.0, 40.0, 2.0, 4.0, 3.0};
    const double highs[] = {30.0, 35.0, 45.0, 8.0, 6.0, 5.0};
    ASSERT_EQ(summary.curve().size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        const GameBand& band = summary.curve()[i];
        EXPECT_EQ(band.game, static_cast<int>(i) + 1);
        EXPECT_EQ(band.seeds, 2);
        EXPECT_DOUBLE_EQ(band.mean, means[i]) << "game " << i + 1;
        EXPECT_DOUBLE_EQ(band.band.low, lows[i]) << "game " << i + 1;
        EXPECT_DOUBLE_EQ(band.band.high, highs[i]) << "game " << i + 1;
    }
    EXPECT_EQ(summary.curve()[5].phase, Phase::eval);
}

TEST(ConfigurationSummaryTest, SeedsOfDifferentLengthsCountWhereTheyHaveGames) {
    Configuration configuration = twoSeeds();
    configuration.seeds[1].games.resize(2);  // the second seed stopped after game 2
    const ConfigurationSummary summary(configuration, 1);
    EXPECT_EQ(summary.phase(Phase::explore)->seeds, 2);
    EXPECT_DOUBLE_EQ(summary.phase(Phase::explore)->mean, (30.0 + 35.0) / 2);
    EXPECT_EQ(summary.phase(Phase::greedy)->seeds, 1);
    EXPECT_DOUBLE_EQ(summary.phase(Phase::greedy)->mean, 6.0);
    EXPECT_EQ(summary.curve()[2].seeds, 1);
    EXPECT_DOUBLE_EQ(summary.curve()[2].mean, 60.0);
}

// Above six seeds the intervals are resampled with a fixed generator; the order in which the seeds
// arrive (scores.csv lists them as they finished) must not change them.
TEST(ConfigurationSummaryTest, FiguresDoNotDependOnTheOrderOfTheSeeds) {
    Configuration inOrder;
    for (int k = 0; k < 9; ++k) {
        SeedRun seed;
        seed.seed = static_cast<std::uint64_t>(k + 1);
        seed.games = {{1, Phase::explore, 100 + 37 * k % 11}, {2, Phase::explore, 90 + 13 * k},
                      {3, Phase::greedy, 50 + 29 * k % 17}, {4, Phase::eval, 40 + 7 * k % 5}};
        inOrder.seeds.push_back(seed);
    }
    Configuration reversed = inOrder;
    std::reverse(reversed.seeds.begin(), reversed.seeds.end());
    const ConfigurationSummary a(inOrder, 2);
    const ConfigurationSummary b(reversed, 2);
    ASSERT_EQ(a.phases().size(), b.phases().size());
    for (std::size_t i = 0; i < a.phases().size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a.phases()[i].mean, b.phases()[i].mean);
        EXPECT_EQ(a.phases()[i].interval.low, b.phases()[i].interval.low);
        EXPECT_EQ(a.phases()[i].interval.high, b.phases()[i].interval.high);
    }
    ASSERT_EQ(a.curve().size(), b.curve().size());
    for (std::size_t i = 0; i < a.curve().size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a.curve()[i].mean, b.curve()[i].mean);
        EXPECT_EQ(a.curve()[i].band.low, b.curve()[i].band.low);
        EXPECT_EQ(a.curve()[i].band.high, b.curve()[i].band.high);
    }
}

}  // namespace
}  // namespace stakka

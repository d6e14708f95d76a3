// Statistics of one configuration's seeds, on two hand-made seeds whose figures are worked out in
// the comments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "stakka/analysis/ConfigurationSummary.h"

namespace stakka {
namespace {

using Phase = GameRecord::Phase;

// Sets only the moving mean's length and placement. The interval rule keeps its default, which the
// tests below expect to be the t interval at 95%.
ConfigurationSummary::Settings window(int games, bool centred = false) {
    ConfigurationSummary::Settings settings;
    settings.window = games;
    settings.centred = centred;
    return settings;
}

// The seeds are built to trade places: seed 1 has the lower explore mean, (10 + 20 + 60) / 3 = 30
// against 40, but the higher greedy one, (8 + 4) / 2 = 6 against 4. Lowest and highest must
// therefore be found per phase. Tests that change the seeds work on the copy returned here.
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
    // The window of two must not reach the phase means, which come from the raw scores. Averaging
    // seed 1's trailing means 10, 15 and 40 instead would give 21.67 for explore, not 30.
    const ConfigurationSummary summary(twoSeeds(), window(2));
    ASSERT_EQ(summary.phases().size(), 3u);
    struct Expected {
        Phase phase;
        int first;
        int last;
        double mean;
        double lowest;
        double highest;
    };
    // Seed means: explore 30 and 40, greedy 6 and 4, eval 3 and 5. Two seeds: the t interval is
    // the mean +- t(0.975; 1) x |a - b| / 2, the standard error of two values being half their
    // distance.
    const Expected expected[] = {{Phase::explore, 1, 3, 35.0, 30.0, 40.0},
                                 {Phase::greedy, 4, 5, 5.0, 4.0, 6.0},
                                 {Phase::eval, 6, 6, 4.0, 3.0, 5.0}};
    for (std::size_t i = 0; i < 3; ++i) {
        const PhaseSummary& phase = summary.phases()[i];
        SCOPED_TRACE(std::string(GameRecord::phaseName(expected[i].phase)));
        EXPECT_EQ(phase.phase, expected[i].phase);
        EXPECT_EQ(phase.name, GameRecord::phaseName(expected[i].phase));
        EXPECT_EQ(phase.firstGame, expected[i].first);
        EXPECT_EQ(phase.lastGame, expected[i].last);
        EXPECT_EQ(phase.seeds.count, 2);
        EXPECT_DOUBLE_EQ(phase.seeds.mean, expected[i].mean);
        // With two seeds the median is the midpoint of both values, so it equals the mean.
        EXPECT_DOUBLE_EQ(phase.seeds.median, expected[i].mean);
        EXPECT_DOUBLE_EQ(phase.seeds.lowest, expected[i].lowest);
        EXPECT_DOUBLE_EQ(phase.seeds.highest, expected[i].highest);
        // For explore this is 12.706205 x 10 / 2 = 63.53, so the interval runs from -28.53 to
        // 98.53: its low end is not clipped at zero, although no score is negative.
        const double half = 12.706205 * (expected[i].highest - expected[i].lowest) / 2.0;
        ASSERT_TRUE(phase.seeds.interval);
        EXPECT_NEAR(phase.seeds.interval->low, expected[i].mean - half, 1e-4);
        EXPECT_NEAR(phase.seeds.interval->high, expected[i].mean + half, 1e-4);
    }
    // Neither seed has an exactScore, so there is no exact summary and the list above holds the
    // three game phases only.
    EXPECT_FALSE(summary.exact());
}

TEST(ConfigurationSummaryTest, CurveAveragesMovingMeansThatRestartAtEachPhase) {
    struct Case {
        const char* name;
        bool centred;
        // Lower and higher are taken game by game, not seed by seed. In the centred case seed 1 is
        // the lower one at game 2 (40 against 45) and the higher one at game 3 (60 against 50).
        double lows[6];  // the lower seed's moving mean; the band is t around the two
        double highs[6];
    };
    // Moving means of two games, restarting at game 4 (greedy) and game 6 (eval). Trailing:
    // seed 1: 10 15 40 | 8 6 | 3; seed 2: 30 35 45 | 2 4 | 5. Centred, a window of two takes the
    // game and the next one: seed 1: 15 40 60 | 6 4 | 3; seed 2: 35 45 50 | 4 6 | 5.
    const Case cases[] = {
        {"trailing", false, {10, 15, 40, 2, 4, 3}, {30, 35, 45, 8, 6, 5}},
        {"centred", true, {15, 40, 50, 4, 4, 3}, {35, 45, 60, 6, 6, 5}},
    };
    for (const Case& c : cases) {
        const ConfigurationSummary summary(twoSeeds(), window(2, c.centred));
        // Stops the test on a wrong length, since the loop indexes six entries.
        ASSERT_EQ(summary.curve().size(), 6u) << c.name;
        for (std::size_t i = 0; i < 6; ++i) {
            SCOPED_TRACE(std::string(c.name) + ", game " + std::to_string(i + 1));
            const GameBand& band = summary.curve()[i];
            const double mean = (c.lows[i] + c.highs[i]) / 2.0;
            const double half = 12.706205 * (c.highs[i] - c.lows[i]) / 2.0;
            EXPECT_EQ(band.game, static_cast<int>(i) + 1);
            EXPECT_EQ(band.seeds, 2);
            EXPECT_DOUBLE_EQ(band.mean, mean);
            ASSERT_TRUE(band.band);
            EXPECT_NEAR(band.band->low, mean - half, 1e-4);
            EXPECT_NEAR(band.band->high, mean + half, 1e-4);
        }
        EXPECT_EQ(summary.curve()[5].phase, Phase::eval);
    }
}

// Seeds 1 and 2 get exact figures and seed 3 does not, so the exact mean is (1800 + 1900) / 2 =
// 1850 over two seeds, while explore counts three. The exact entry comes after the game phases and
// carries no phase value, so callers have to check for one before using it.
TEST(ConfigurationSummaryTest, ExactFiguresOfTheSeedsFormAPhaseOfTheirOwn) {
    Configuration configuration = twoSeeds();
    configuration.seeds[0].exactScore = 1800.0;
    configuration.seeds[1].exactScore = 1900.0;
    SeedRun third;  // a seed without an exact figure counts in the game phases only
    third.seed = 3;
    third.games = {{1, Phase::explore, 35}};
    configuration.seeds.push_back(third);
    const ConfigurationSummary summary(configuration, window(1));
    const auto exact = summary.exact();
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->name, "exact");
    EXPECT_FALSE(exact->phase);
    EXPECT_EQ(exact->seeds.count, 2);
    EXPECT_DOUBLE_EQ(exact->seeds.mean, 1850.0);
    EXPECT_EQ(summary.phases().back().name, "exact");
    EXPECT_EQ(summary.phase(Phase::explore)->seeds.count, 3);
}

// A single value has no spread to estimate an error from, so both the phase interval and the
// curve's band stay empty instead of shrinking to a point.
TEST(ConfigurationSummaryTest, OneSeedHasNoIntervalOrBand) {
    Configuration configuration = twoSeeds();
    configuration.seeds.resize(1);
    const ConfigurationSummary summary(configuration, window(3));
    EXPECT_FALSE(summary.phase(Phase::explore)->seeds.interval);
    EXPECT_FALSE(summary.curve().front().band);
}

// The second seed keeps explore scores 30 and 40, so its mean is 35 and the phase mean (30 + 35) /
// 2 = 32.5: each seed weighs the same, however many games it played. It drops out of greedy, and
// from game 3 on the curve rests on seed 1 alone.
TEST(ConfigurationSummaryTest, SeedsOfDifferentLengthsCountWhereTheyHaveGames) {
    Configuration configuration = twoSeeds();
    configuration.seeds[1].games.resize(2);  // the second seed stopped after game 2
    const ConfigurationSummary summary(configuration, window(1));
    EXPECT_EQ(summary.phase(Phase::explore)->seeds.count, 2);
    EXPECT_DOUBLE_EQ(summary.phase(Phase::explore)->seeds.mean, (30.0 + 35.0) / 2);
    EXPECT_EQ(summary.phase(Phase::greedy)->seeds.count, 1);
    EXPECT_DOUBLE_EQ(summary.phase(Phase::greedy)->seeds.mean, 6.0);
    EXPECT_EQ(summary.curve()[2].seeds, 1);
    EXPECT_DOUBLE_EQ(summary.curve()[2].mean, 60.0);
}

// Above six seeds the bootstrap resamples with a fixed generator; the order in which the seeds
// arrive must not change any figure, by either rule.
TEST(ConfigurationSummaryTest, FiguresDoNotDependOnTheOrderOfTheSeeds) {
    Configuration inOrder;
    for (int k = 0; k < 9; ++k) {
        SeedRun seed;
        seed.seed = static_cast<std::uint64_t>(k + 1);
        // The remainder is taken before the addition, so the scores go 100, 104, 108, 101 and so
        // on, neither rising nor falling with the seed number. A reversed list is then not simply
        // a sorted one.
        seed.games = {{1, Phase::explore, 100 + 37 * k % 11},
                      {2, Phase::explore, 90 + 13 * k},
                      {3, Phase::greedy, 50 + 29 * k % 17},
                      {4, Phase::eval, 40 + 7 * k % 5}};
        inOrder.seeds.push_back(seed);
    }
    // Only the list of seeds is turned round; the games within each seed keep their order.
    Configuration reversed = inOrder;
    std::reverse(reversed.seeds.begin(), reversed.seeds.end());
    for (const auto method : {IntervalRule::Method::studentT, IntervalRule::Method::bca}) {
        ConfigurationSummary::Settings settings = window(2);
        settings.rule = IntervalRule(method, 0.95);
        const ConfigurationSummary a(inOrder, settings);
        const ConfigurationSummary b(reversed, settings);
        ASSERT_EQ(a.phases().size(), b.phases().size());
        for (std::size_t i = 0; i < a.phases().size(); ++i) {
            SCOPED_TRACE(i);
            // These comparisons allow no tolerance. Floating-point sums can differ in their last
            // bits when the terms are added in another order, so the figures must not depend on
            // arrival order even in rounding.
            EXPECT_EQ(a.phases()[i].seeds.mean, b.phases()[i].seeds.mean);
            EXPECT_EQ(a.phases()[i].seeds.interquartileMean, b.phases()[i].seeds.interquartileMean);
            EXPECT_EQ(a.phases()[i].seeds.interval, b.phases()[i].seeds.interval);
        }
        ASSERT_EQ(a.curve().size(), b.curve().size());
        for (std::size_t i = 0; i < a.curve().size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(a.curve()[i].mean, b.curve()[i].mean);
            EXPECT_EQ(a.curve()[i].band, b.curve()[i].band);
        }
    }
}

}  // namespace
}  // namespace stakka

// The frozen policy of a value table: the player's tie rule on hand-made lists, the indexing of
// the table checked against the player's own evaluation games, and tables whose policy is known.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "stakka/agent/TrainingRun.h"
#include "stakka/analysis/GameAnalysis.h"
#include "stakka/analysis/IntervalRule.h"
#include "stakka/analysis/ValueTablePolicy.h"

namespace stakka {
namespace {

class ValueTablePolicyTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        analysis = std::make_unique<GameAnalysis>(AverageCostSolver::Settings{});
    }
    static void TearDownTestSuite() { analysis.reset(); }
    static std::unique_ptr<GameAnalysis> analysis;
    static constexpr std::size_t TABLE = 4096 * 5 * 4 * 6;
};

std::unique_ptr<GameAnalysis> ValueTablePolicyTest::analysis;

TEST_F(ValueTablePolicyTest, TiesFollowThePlayersRunningBest) {
    struct Case {
        const char* name;
        std::vector<double> values;
        std::vector<double> probabilities;
    };
    const double e = 0.6e-5;  // within the tolerance of 1e-5, twice it is not
    const std::vector<Case> cases{
        {"one best", {0.1, 0.7, 0.3}, {0, 1, 0}},
        {"exact tie", {0.5, 0.2, 0.5}, {0.5, 0, 0.5}},
        {"within the tolerance below the best, after it", {0.5, 0.5 - e}, {0.5, 0.5}},
        // A higher value starts a new set, dropping earlier ones close below it.
        {"within the tolerance below the best, before it", {0.5 - e, 0.5}, {0, 1}},
        // The set is kept relative to the best when each joined: 0.5 + e joins 0.5 + 2e's set?
        // No: it comes first, and 0.5 + 2e above it starts anew; 0.5 + e after the best joins.
        {"a chain of near values", {0.5, 0.5 + e, 0.5 + 2 * e, 0.5 + e}, {0, 0, 0.5, 0.5}},
        {"nothing above the floor", {-2e7, -3e7}, {1, 0}},
        {"all equal", {0, 0, 0, 0}, {0.25, 0.25, 0.25, 0.25}},
    };
    for (const Case& c : cases) {
        const auto p = ValueTablePolicy::choiceProbabilities(c.values);
        ASSERT_EQ(p.size(), c.probabilities.size()) << c.name;
        for (std::size_t i = 0; i < p.size(); ++i) {
            EXPECT_DOUBLE_EQ(p[i], c.probabilities[i]) << c.name << ", candidate " << i;
        }
    }
}

TEST_F(ValueTablePolicyTest, TablesOfAnotherShapeAreRefused) {
    for (const std::size_t length : {std::size_t{0}, TABLE - 1, TABLE / 6 * 5, std::size_t{7}}) {
        EXPECT_TRUE(ValueTablePolicy::problem(analysis->table(), length)) << length;
        const std::vector<double> values(length, 0.0);
        EXPECT_THROW(analysis->evaluateTable(values), std::invalid_argument) << length;
    }
    EXPECT_FALSE(ValueTablePolicy::problem(analysis->table(), TABLE));
}

// A table of equal values ties everywhere, so the player chooses uniformly: exactly the random
// reference.
TEST_F(ValueTablePolicyTest, ATableOfEqualValuesPlaysUniformly) {
    const std::vector<double> flat(TABLE, 0.25);
    const auto uniform = analysis->evaluateTable(flat);
    EXPECT_NEAR(uniform.horizonScore, analysis->random().horizonScore, 1e-6);
    EXPECT_NEAR(uniform.gain(), analysis->random().gain(), 1e-10);
    EXPECT_EQ(uniform.reachable, analysis->random().reachable);
}

// The exact figure of a lightly trained table against 200 evaluation games that the player itself
// plays with it, learning and exploring off: the figure must lie inside the games' 99.9% t
// interval (a wide level, so that a change of the random streams does not fail a sound build).
TEST_F(ValueTablePolicyTest, ExactFigureOfATableAgreesWithTheGamesThePlayerPlaysWithIt) {
    TrainingRun::Settings settings;
    settings.seed = 11;
    settings.exploreGames = 10;
    settings.greedyGames = 0;
    settings.evalGames = 200;
    TrainingRun run(settings);
    const std::vector<GameRecord> games = run.run();
    ASSERT_EQ(games.size(), 210u);
    std::vector<double> scores;
    for (const GameRecord& game : games) {
        if (game.phase == GameRecord::Phase::eval) scores.push_back(game.score);
    }
    ASSERT_EQ(scores.size(), 200u);
    const auto values = run.player().getValues();  // unchanged through the evaluation games
    const auto exact = analysis->evaluateTable(values);
    EXPECT_TRUE(exact.converged);
    const auto interval =
        IntervalRule(IntervalRule::Method::studentT, 0.999).meanInterval(scores);
    ASSERT_TRUE(interval);
    EXPECT_GE(exact.horizonScore, interval->low);
    EXPECT_LE(exact.horizonScore, interval->high);
}

}  // namespace
}  // namespace stakka

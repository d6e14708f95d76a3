// The exact figure of a table's frozen policy on a wider well against the games the player itself
// plays with it there: a table trained on six columns, then a few hundred evaluation games on
// eight columns (the player rating sub-wells of six), shared by several runs on threads of their
// own, each with its own well, pieces and player. Run under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "stakka/agent/TrainingRun.h"
#include "stakka/analysis/AverageCostSolver.h"
#include "stakka/analysis/IntervalRule.h"
#include "stakka/analysis/PlacementSimulator.h"
#include "stakka/analysis/ValueTablePolicy.h"
#include "stakka/game/ContourStakka.h"
#include "stakka/platform/JoiningThread.h"
#include "support/ScratchDirectory.h"

namespace stakka {
namespace {

// The figure must lie inside the games' 99.9% t interval (a wide level, so that a change of the
// random streams does not fail a sound build).
TEST(ThreadValueTablePolicyTest, ExactFigureOnEightColumnsAgreesWithTheGamesThePlayerPlaysThere) {
    constexpr int RUNS = 10;
    constexpr int GAMES = 30;  // per run
    testing::ScratchDirectory scratch;
    TrainingRun::Settings training;
    training.seed = 21;
    training.exploreGames = 10;
    training.greedyGames = 0;
    training.player.scoreLog = scratch.path / "training.log";
    TrainingRun trained(training);
    (void)trained.run();
    const std::vector<double> table(trained.player().getValues().begin(),
                                    trained.player().getValues().end());

    std::vector<std::vector<double>> scores(RUNS);
    {
        std::vector<JoiningThread> running;
        for (int r = 0; r < RUNS; ++r) {
            running.emplace_back([&, r] {
                TrainingRun::Settings frozen;
                frozen.seed = 100 + static_cast<std::uint64_t>(r);
                frozen.exploreGames = 0;
                frozen.greedyGames = 0;
                frozen.evalGames = GAMES;
                frozen.evalWidth = 8;
                frozen.player.scoreLog = scratch.path / ("eval-" + std::to_string(r) + ".log");
                TrainingRun run(frozen);
                if (!run.player().setValues(table)) return;
                for (const GameRecord& game : run.run()) {
                    if (game.phase == GameRecord::Phase::eval)
                        scores[static_cast<std::size_t>(r)].push_back(game.score);
                }
            });
        }
    }
    std::vector<double> all;
    for (const auto& some : scores) {
        ASSERT_EQ(some.size(), static_cast<std::size_t>(GAMES));
        all.insert(all.end(), some.begin(), some.end());
    }

    const TransitionTable well = PlacementSimulator(8).build();
    const TransitionTable coded = PlacementSimulator(6).build();
    AverageCostSolver::Settings settings;
    settings.horizon = ContourStakka::TETROMINOLIMIT;
    const auto exact =
        AverageCostSolver(well, settings).evaluate(ValueTablePolicy(8, coded, table).policy(well));
    EXPECT_TRUE(exact.converged);
    const auto interval = IntervalRule(IntervalRule::Method::studentT, 0.999).meanInterval(all);
    ASSERT_TRUE(interval);
    EXPECT_GE(exact.horizonScore, interval->low) << "games up to " << interval->high;
    EXPECT_LE(exact.horizonScore, interval->high) << "games from " << interval->low;
}

}  // namespace
}  // namespace stakka

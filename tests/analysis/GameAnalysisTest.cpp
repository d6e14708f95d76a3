// The solved built game: the optimal policy played on a real game removes rows at the computed
// rate, and no baseline beats it. The figures themselves come from the solver, never from here.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numeric>
#include <vector>

#include "stakka/game/ContourStakka.h"
#include "stakka/game/PlacementMoves.h"
#include "stakka/pieces/TwoSource.h"
#include "stakka/analysis/GameAnalysis.h"

namespace stakka {
namespace {

class GameAnalysisTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        analysis = std::make_unique<GameAnalysis>(AverageCostSolver::Settings{});
    }
    static void TearDownTestSuite() { analysis.reset(); }
    static std::unique_ptr<GameAnalysis> analysis;
};

std::unique_ptr<GameAnalysis> GameAnalysisTest::analysis;

TEST_F(GameAnalysisTest, SolverConvergesOnTheBuiltGame) {
    for (const auto* result : {&analysis->optimum(), &analysis->myopic(), &analysis->random()}) {
        EXPECT_TRUE(result->converged);
        EXPECT_LE(result->gainHigh - result->gainLow, 1e-9);
        EXPECT_GE(result->gainLow, 0.0);
        EXPECT_GE(result->horizonScore, 0.0);
    }
    EXPECT_GT(analysis->reachableCodes(), 1);
    EXPECT_LE(analysis->reachableCodes(), 4096);
    EXPECT_LE(analysis->myopic().reachable.size(),
              static_cast<std::size_t>(analysis->reachableCodes()));
}

TEST_F(GameAnalysisTest, OptimumIsNoWorseThanEitherBaseline) {
    const auto& best = analysis->optimum();
    for (const auto* baseline : {&analysis->myopic(), &analysis->random()}) {
        EXPECT_LE(best.gainLow, baseline->gainHigh);
        EXPECT_LE(best.horizonScore - best.horizonError,
                  baseline->horizonScore + baseline->horizonError);
    }
    // The optimum's own policy, evaluated as a fixed policy, reaches the optimal rate.
    const AverageCostSolver solver(analysis->table(), AverageCostSolver::Settings{});
    EXPECT_NEAR(solver.evaluate(best.policy).gain(), best.gain(), 1e-8);
}

TEST_F(GameAnalysisTest, OptimalPolicyPlayedOnARealGameRemovesRowsAtTheComputedRate) {
    auto set = std::make_unique<TwoSource>();
    set->seed(7);
    ContourStakka game(std::move(set));
    const TransitionTable& table = analysis->table();
    const Policy& policy = analysis->optimum().policy;

    constexpr int BATCHES = 40;
    constexpr int BATCH = 150;  // 6000 landings, fewer than one game's 10000
    std::vector<double> batchRates;
    for (int b = 0; b < BATCHES; ++b) {
        int rows = 0;
        for (int landing = 0; landing < BATCH; ++landing) {
            const std::span<bool> board = game.getBlocks();
            int code = 0;
            for (int k = 0; k < 12; ++k) {
                code |= board[static_cast<std::size_t>(12 + k)] ? 1 << k : 0;
            }
            const int type = game.getCurrentTetromino()->tetType;
            const auto list = table.candidates(code, type);
            const int choice = policy.choice(code, type);
            ASSERT_GE(choice, 0);
            ASSERT_LT(choice, static_cast<int>(list.size()));
            const Placement& placement = list[static_cast<std::size_t>(choice)];

            PlacementMoves::play(game, placement.rot, placement.mov);
            rows += -game.getReward() / ContourStakka::ROWPENALTY;
        }
        batchRates.push_back(static_cast<double>(rows) / BATCH);
    }
    ASSERT_FALSE(game.isDead());
    EXPECT_EQ(game.getScore(),
              static_cast<int>(
                  std::lround(std::accumulate(batchRates.begin(), batchRates.end(), 0.0) * BATCH)));

    // Batch means: the spread of 40 batch rates gives the standard error of their mean, allowing
    // for the correlation between neighbouring landings.
    const double mean = std::accumulate(batchRates.begin(), batchRates.end(), 0.0) / BATCHES;
    double squares = 0.0;
    for (const double rate : batchRates) {
        squares += (rate - mean) * (rate - mean);
    }
    const double standardError = std::sqrt(squares / (BATCHES - 1) / BATCHES);
    const double computed = analysis->optimum().gain();
    EXPECT_LE(std::abs(mean - computed), 4.0 * standardError + 1e-9)
        << "simulated " << mean << " rows per landing, computed " << computed << ", standard error "
        << standardError;
}

}  // namespace
}  // namespace stakka

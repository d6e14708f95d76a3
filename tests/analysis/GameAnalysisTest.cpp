// The solved built game: the optimal policy played on a real game removes rows at the computed
// rate, and no baseline beats it; its figures are those it had before wider wells existed. On a
// well of seven columns the solution satisfies the Bellman equation of each policy, checked for a
// few board codes against placements played directly on a real game of that width.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>
#include <utility>
#include <vector>

#include "stakka/analysis/GameAnalysis.h"
#include "stakka/game/BoardGeometry.h"
#include "stakka/game/ContourStakka.h"
#include "stakka/game/PlacementMoves.h"
#include "stakka/pieces/TwoSource.h"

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

// The figures of the built game as the serial table builder and solver gave them.
TEST_F(GameAnalysisTest, BuiltGameKeepsItsFigures) {
    EXPECT_EQ(analysis->width(), 6);
    EXPECT_EQ(analysis->table().codes(), 4096);
    EXPECT_EQ(analysis->table().size(), 434176u);
    EXPECT_EQ(analysis->reachableCodes(), 2780);
    EXPECT_EQ(analysis->myopic().reachable.size(), 1312u);
    EXPECT_NEAR(analysis->optimum().gain(), 0.044920645, 1e-9);
    EXPECT_NEAR(analysis->myopic().gain(), 0.190761700, 1e-9);
    EXPECT_NEAR(analysis->random().gain(), 0.873316932, 1e-9);
    EXPECT_NEAR(analysis->optimum().horizonScore, 449.131, 1e-3);
    EXPECT_NEAR(analysis->myopic().horizonScore, 1907.242, 1e-3);
    EXPECT_NEAR(analysis->random().horizonScore, 8731.875, 1e-3);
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

// The stationary optimum is the optimal policy evaluated as a fixed rule: it reaches the optimal
// rate, counts the codes that policy itself reaches, and scores no better than play that may
// change its choice as the end approaches (and only a little worse over 10000 landings).
TEST_F(GameAnalysisTest, StationaryOptimumIsTheOptimalPolicyEvaluated) {
    const auto& endAware = analysis->optimum();
    const auto& stationary = analysis->stationaryOptimum();
    EXPECT_TRUE(stationary.converged);
    EXPECT_NEAR(stationary.gain(), endAware.gain(), 1e-8);
    EXPECT_EQ(stationary.reachable, endAware.policy.reachableFrom(analysis->table(), 0));
    EXPECT_LT(stationary.reachable.size(), static_cast<std::size_t>(analysis->reachableCodes()));
    EXPECT_GE(stationary.horizonScore + stationary.horizonError,
              endAware.horizonScore - endAware.horizonError);
    EXPECT_LT(stationary.horizonScore - endAware.horizonScore, 0.1);
    const auto again = analysis->evaluate(endAware.policy);
    EXPECT_EQ(again.horizonScore, stationary.horizonScore);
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

// One placement played on a real game of its own: its rows and the board code it leaves.
struct DirectOutcome {
    int rot = 0;
    int mov = 0;
    int rows = 0;
    std::uint32_t next = 0;
};

// Every candidate of (code, type) on a real game of the given width, found by steering the piece
// and keeping the tries whose box reached the column asked for.
class DirectPlay {
  public:
    explicit DirectPlay(int width) : geometry(width) {
        auto set = std::make_unique<TwoSource>();
        for (int type = 0; type < set->getNoTetrominos(); ++type) {
            pieces.push_back(
                &set->createBlock(std::make_unique<Tetromino>(set->getMaxBlockSize()), type));
        }
        game = std::make_unique<ContourStakka>(std::move(set), width);
    }

    std::vector<DirectOutcome> candidates(std::uint32_t code, int type) {
        std::vector<DirectOutcome> list;
        for (int rot = 0; rot < 4; ++rot) {
            for (int mov = 0; mov < geometry.width(); ++mov) {
                if (game->isDead()) game->restartStakka();
                geometry.fillBoard(code, game->getBlocks());
                game->setCurrentTetromino(pieces[static_cast<std::size_t>(type)]);
                game->resetXPos();
                PlacementMoves::steer(*game, rot, mov);
                if (game->getXPos() != mov) continue;
                PlacementMoves::land(*game);
                list.push_back({rot, mov, BoardGeometry::rowsOf(game->getReward()),
                                geometry.codeOf(game->getBlocks())});
            }
        }
        return list;
    }

  private:
    BoardGeometry geometry;
    std::vector<const Tetromino*> pieces;  // rotation 0 of every type, owned by the game's set
    std::unique_ptr<ContourStakka> game;
};

// h(code) + gain = mean over the piece types of the policy's value of that type's candidates:
// the least rows + h(next) for the optimum, that of the candidate with the fewest rows now (the
// first of them) for the myopic rule, and the mean over the candidates for random play.
TEST(GameAnalysisWidthTest, SevenColumnsSatisfyTheBellmanEquationsOnTheEnginesOwnPlacements) {
    const GameAnalysis analysis(AverageCostSolver::Settings{}, 7);
    ASSERT_EQ(analysis.table().codes(), 1 << 14);
    DirectPlay real(7);
    enum class Rule { optimal, myopic, random };
    const std::pair<Rule, const AverageCostSolver::Result*> policies[] = {
        {Rule::optimal, &analysis.optimum()},
        {Rule::myopic, &analysis.myopic()},
        {Rule::random, &analysis.random()}};
    for (const auto& [rule, result] : policies) {
        ASSERT_TRUE(result->converged);
        const std::vector<double>& h = result->relativeValues;
        const std::vector<int>& reached = result->reachable;
        // The empty well and a spread of other codes this policy reaches.
        for (std::size_t i = 0; i < reached.size();
             i += std::max<std::size_t>(1, reached.size() / 5)) {
            const int code = reached[i];
            SCOPED_TRACE(::testing::Message()
                         << "policy " << static_cast<int>(rule) << " code " << code);
            double total = 0.0;
            for (int type = 0; type < 5; ++type) {
                const auto list = real.candidates(static_cast<std::uint32_t>(code), type);
                const auto table = analysis.table().candidates(code, type);
                ASSERT_EQ(list.size(), table.size());
                for (std::size_t k = 0; k < list.size(); ++k) {
                    EXPECT_EQ(table[k], (Placement{.rot = static_cast<std::int8_t>(list[k].rot),
                                                   .mov = static_cast<std::int8_t>(list[k].mov),
                                                   .rows = static_cast<std::int8_t>(list[k].rows),
                                                   .next = list[k].next}));
                }
                double value = rule == Rule::optimal ? 1e300 : 0.0;
                const DirectOutcome* fewest = &list.front();
                for (const DirectOutcome& outcome : list) {
                    const double cost = outcome.rows + h[outcome.next];
                    if (rule == Rule::optimal) value = std::min(value, cost);
                    if (rule == Rule::random) value += cost / static_cast<double>(list.size());
                    if (outcome.rows < fewest->rows) fewest = &outcome;
                }
                if (rule == Rule::myopic) value = fewest->rows + h[fewest->next];
                total += value;
            }
            EXPECT_NEAR(h[static_cast<std::size_t>(code)] + result->gain(), total / 5.0, 1e-7);
        }
    }
}

}  // namespace
}  // namespace stakka

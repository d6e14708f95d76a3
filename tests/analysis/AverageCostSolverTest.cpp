// The solver on small decision processes whose answers follow by hand from their stationary
// distributions, and on a periodic one where the iteration cannot converge.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <utility>

#include "stakka/analysis/AverageCostSolver.h"

namespace stakka {
namespace {

// Code 0 is a clean well, code 1 a dirty one; two piece types, equally likely.
// Clean: type 0 keeps it clean, type 1 makes it dirty, both free.
// Dirty: type 0 may keep it dirty for nothing (listed first) or clean it for one row;
//        type 1 costs two rows and leaves it dirty.
// Myopic keeps dirt forever: rate 1/2 * 2 = 1.
// Optimal cleans on type 0: stationary (1/2, 1/2), dirty cost 1/2 * 1 + 1/2 * 2, rate 0.75.
// Random cleans half the time: stationary (1/3, 2/3), dirty cost 1/4 + 1, rate 5/6.
TransitionTable dirtTable() {
    TransitionTable table(2, 2);
    table.add(0, 0, {.rot = 0, .mov = 0, .rows = 0, .next = 0});
    table.add(0, 1, {.rot = 0, .mov = 0, .rows = 0, .next = 1});
    table.add(1, 0, {.rot = 0, .mov = 0, .rows = 0, .next = 1});
    table.add(1, 0, {.rot = 1, .mov = 0, .rows = 1, .next = 0});
    table.add(1, 1, {.rot = 0, .mov = 0, .rows = 2, .next = 1});
    return table;
}

AverageCostSolver::Settings tight(int horizon) {
    AverageCostSolver::Settings settings;
    settings.tolerance = 1e-12;
    settings.horizon = horizon;
    return settings;
}

TEST(AverageCostSolverTest, RatesOfOptimalMyopicAndRandomPlayMatchTheirStationaryDistributions) {
    const TransitionTable table = dirtTable();
    const AverageCostSolver solver(table, tight(1000));

    const auto best = solver.optimal();
    const auto myopic = solver.evaluate(Policy::myopic(table));
    const auto random = solver.evaluate(Policy::uniform(table));

    struct Case {
        const char* name;
        const AverageCostSolver::Result& result;
        double rate;
    };
    for (const Case& c : {Case{"optimal", best, 0.75}, Case{"myopic", myopic, 1.0},
                          Case{"random", random, 5.0 / 6.0}}) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.result.converged);
        EXPECT_LE(c.result.gainHigh - c.result.gainLow, 1e-12);
        EXPECT_LE(c.result.gainLow, c.rate + 1e-12);
        EXPECT_GE(c.result.gainHigh, c.rate - 1e-12);
    }
    EXPECT_EQ(best.policy.choice(1, 0), 1) << "the optimum cleans a dirty well";
    EXPECT_EQ(myopic.policy.choice(1, 0), 0) << "the myopic rule takes the free placement";
    EXPECT_EQ(best.reachable, (std::vector<int>{0, 1}));
}

TEST(AverageCostSolverTest, ShortGamesAreSolvedExactlyByBackwardInduction) {
    // One landing from clean costs nothing; two cost 1/2: a dirty well with one piece to go
    // costs 1/2 * min(0, 1) + 1/2 * 2 = 1, reached with probability 1/2.
    const TransitionTable table = dirtTable();
    for (const auto& [horizon, score] : {std::pair{1, 0.0}, std::pair{2, 0.5}}) {
        const auto result = AverageCostSolver(table, tight(horizon)).optimal();
        EXPECT_DOUBLE_EQ(result.horizonScore, score) << horizon << " landings";
        EXPECT_EQ(result.horizonError, 0.0);
    }
}

TEST(AverageCostSolverTest, ConvergedRateBoundsTheLongGameAsTightlyAsItClaims) {
    // A loose tolerance stops early and extrapolates; a zero tolerance iterates all the way.
    const TransitionTable table = dirtTable();
    AverageCostSolver::Settings loose = tight(3000);
    loose.tolerance = 1e-3;
    AverageCostSolver::Settings exact = tight(3000);
    exact.tolerance = 0.0;
    exact.maxIterations = 3000;

    for (const bool optimal : {true, false}) {
        SCOPED_TRACE(optimal ? "optimal" : "random");
        const AverageCostSolver early(table, loose);
        const AverageCostSolver full(table, exact);
        const auto bounded = optimal ? early.optimal() : early.evaluate(Policy::uniform(table));
        const auto reference = optimal ? full.optimal() : full.evaluate(Policy::uniform(table));
        ASSERT_LT(bounded.iterations, 3000);
        EXPECT_EQ(reference.horizonError, 0.0);
        EXPECT_LE(std::abs(bounded.horizonScore - reference.horizonScore),
                  bounded.horizonError + 1e-9);
    }
}

TEST(AverageCostSolverTest, PeriodicChainStopsUnconvergedYetKeepsExactScoreAndHonestBounds) {
    // 0 -> 1 costs a row, 1 -> 0 is free: rows come every other landing, rate 1/2.
    TransitionTable table(2, 1);
    table.add(0, 0, {.rows = 1, .next = 1});
    table.add(1, 0, {.rows = 0, .next = 0});
    AverageCostSolver::Settings settings = tight(5);
    settings.maxIterations = 50;

    const auto result = AverageCostSolver(table, settings).optimal();
    EXPECT_FALSE(result.converged);
    EXPECT_EQ(result.iterations, 50);
    EXPECT_DOUBLE_EQ(result.horizonScore, 3.0);
    EXPECT_LE(result.gainLow, 0.5);
    EXPECT_GE(result.gainHigh, 0.5);
}

TEST(AverageCostSolverTest, FixedChoiceFollowsOnlyTheChosenCandidate) {
    // The myopic rule with the cleaning placement chosen on a dirty well is the optimum.
    const TransitionTable table = dirtTable();
    Policy cleaner = Policy::myopic(table);
    cleaner.setChoice(1, 0, 1);
    const AverageCostSolver solver(table, tight(100));
    EXPECT_NEAR(solver.evaluate(cleaner).gain(), solver.optimal().gain(), 1e-9);
}

TEST(AverageCostSolverTest, PoliciesBreakTiesToTheFirstCandidate) {
    // Code 0 offers three placements: one costing a row, then two free ones that tie now and,
    // with equal values of where they lead, later too.
    TransitionTable table(3, 1);
    table.add(0, 0, {.rot = 0, .rows = 1, .next = 0});
    table.add(0, 0, {.rot = 1, .rows = 0, .next = 1});
    table.add(0, 0, {.rot = 2, .rows = 0, .next = 2});
    table.add(1, 0, {.rows = 0, .next = 0});
    table.add(2, 0, {.rows = 0, .next = 0});
    EXPECT_EQ(Policy::myopic(table).choice(0, 0), 1);
    EXPECT_EQ(Policy::greedy(table, {0.0, 0.0, 0.0}).choice(0, 0), 1);
    EXPECT_EQ(Policy::greedy(table, {0.0, 5.0, 0.0}).choice(0, 0), 2);
    EXPECT_EQ(Policy::myopic(table).reachableFrom(table, 0), (std::vector<int>{0, 1}));
    EXPECT_EQ(Policy::uniform(table).reachableFrom(table, 0), (std::vector<int>{0, 1, 2}));
}

TEST(AverageCostSolverTest, RejectsAStartOutsideAndAReachedCodeWithoutCandidates) {
    TransitionTable table(3, 1);
    table.add(0, 0, {.next = 1});
    AverageCostSolver::Settings settings;
    settings.start = 3;
    EXPECT_THROW(AverageCostSolver(table, settings), std::invalid_argument);
    settings.start = 0;
    EXPECT_THROW(AverageCostSolver(table, settings).optimal(), std::invalid_argument);
    settings.start = 2;
    EXPECT_THROW(AverageCostSolver(table, settings).evaluate(Policy::uniform(table)),
                 std::invalid_argument);
}

}  // namespace
}  // namespace stakka

// The exact solution on many threads: the transition table built by several simulators at once,
// the reachability search, the policies and the solver's backups shared by several threads, are
// the same, entry for entry and bit for bit, as on one thread. Run under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <algorithm>

#include "stakka/analysis/AverageCostSolver.h"
#include "stakka/analysis/PlacementSimulator.h"
#include "stakka/analysis/Policy.h"

namespace stakka {
namespace {

// Builds the width-7 transition table once on one thread and once on five, then passes the
// single-thread table through the solver, the policies and the reachability searches with one and
// with four threads. Every later step takes that same table, so a difference there comes from the
// step itself and not from how the table was built. The optimum's relative values feed the greedy
// policies, which ties the order of the steps together.
TEST(ThreadPlacementSimulatorTest, TableAndSolutionOnManyThreadsAreThoseOfOne) {
    const TransitionTable alone = PlacementSimulator(7).build(1);
    const TransitionTable shared = PlacementSimulator(7).build(5);
    ASSERT_EQ(shared.codes(), alone.codes());
    ASSERT_EQ(shared.size(), alone.size());
    for (int code = 0; code < alone.codes(); ++code) {
        for (int type = 0; type < alone.types(); ++type) {
            const auto a = alone.candidates(code, type);
            const auto s = shared.candidates(code, type);
            // The four-iterator form compares lengths too, so a list that lacks its last candidate
            // fails, as does one with the same candidates in another order.
            ASSERT_TRUE(std::equal(a.begin(), a.end(), s.begin(), s.end()))
                << "code " << code << " type " << type;
        }
    }

    AverageCostSolver::Settings one;
    one.threads = 1;
    // Copied from the single-thread settings, so the thread count is the only difference between
    // the two solvers.
    AverageCostSolver::Settings four = one;
    four.threads = 4;
    const AverageCostSolver::Result optimumAlone = AverageCostSolver(alone, one).optimal();
    const AverageCostSolver::Result optimumShared = AverageCostSolver(alone, four).optimal();
    // Equality here has no tolerance: combining rounded figures in an order that depends on the
    // threads would already fail.
    EXPECT_EQ(optimumShared.gainLow, optimumAlone.gainLow);
    EXPECT_EQ(optimumShared.gainHigh, optimumAlone.gainHigh);
    EXPECT_EQ(optimumShared.horizonScore, optimumAlone.horizonScore);
    EXPECT_EQ(optimumShared.iterations, optimumAlone.iterations);
    EXPECT_EQ(optimumShared.relativeValues, optimumAlone.relativeValues);
    const Policy random = Policy::uniform(alone);
    EXPECT_EQ(AverageCostSolver(alone, four).evaluate(random).relativeValues,
              AverageCostSolver(alone, one).evaluate(random).relativeValues);

    EXPECT_EQ(alone.reachableFrom(0, 4), alone.reachableFrom(0, 1));
    const Policy greedyAlone = Policy::greedy(alone, optimumAlone.relativeValues, 1);
    // Starts from the single-thread values as well, so only the choice of placements is shared out
    // among threads.
    const Policy greedyShared = Policy::greedy(alone, optimumAlone.relativeValues, 4);
    const Policy myopicAlone = Policy::myopic(alone, 1);
    const Policy myopicShared = Policy::myopic(alone, 4);
    for (int code = 0; code < alone.codes(); ++code) {
        for (int type = 0; type < alone.types(); ++type) {
            ASSERT_EQ(greedyShared.choice(code, type), greedyAlone.choice(code, type));
            ASSERT_EQ(myopicShared.choice(code, type), myopicAlone.choice(code, type));
        }
    }
    EXPECT_EQ(myopicAlone.reachableFrom(alone, 0, 4), myopicAlone.reachableFrom(alone, 0, 1));
    EXPECT_EQ(AverageCostSolver(alone, four).evaluate(myopicAlone).relativeValues,
              AverageCostSolver(alone, one).evaluate(myopicAlone).relativeValues);
}

}  // namespace
}  // namespace stakka

// What the exact analysis of a well needs in memory, known before anything is built.
#include <gtest/gtest.h>

#include <optional>

#include "stakka/analysis/TransitionTables.h"
#include "stakka/game/ContourStakka.h"

namespace stakka {
namespace {

// At least what the table takes, growing fourfold and more with each column; a width that does
// not fit is refused in one line naming it and both figures, and a store refuses to build it.
TEST(TransitionTablesTest, MemoryNeededIsKnownBeforeTheBuild) {
    TransitionTables store(1);
    EXPECT_GE(TransitionTables::bytesNeeded(ContourStakka::FULLWIDTH),
              store.of(ContourStakka::FULLWIDTH).bytes());
    for (int width = ContourStakka::MINFULLWIDTH; width < ContourStakka::MAXFULLWIDTH; ++width) {
        EXPECT_GT(TransitionTables::bytesNeeded(width + 1),
                  4 * TransitionTables::bytesNeeded(width));
    }
    EXPECT_EQ(TransitionTables::memoryProblem(10, std::nullopt, 1'000'000'000),
              "the exact analysis of a well of 10 columns needs 2.8 GB, more than the 1.0 GB of "
              "memory this process may still take");
    EXPECT_EQ(TransitionTables::memoryProblem(10, 8, 1'000'000'000),
              "the exact analysis of a well of 10 columns and of its sub-wells of 8 columns needs "
              "3.0 GB, more than the 1.0 GB of memory this process may still take");
    EXPECT_EQ(TransitionTables::memoryProblem(6, 6, 1'000'000'000), std::nullopt);
    EXPECT_EQ(TransitionTables::memoryProblem(10, 6, std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace stakka

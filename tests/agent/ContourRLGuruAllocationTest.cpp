// A decision allocates nothing once the player has warmed up: the well copies, the candidate list
// and the tie list are the player's own and reused. This program replaces the global operator new
// with a counting one to see it.
#include <gtest/gtest.h>

#include "stakka/agent/ContourRLGuru.h"
#include "support/CountingAllocator.h"
#include "support/PlayerHarness.h"

namespace stakka {
namespace {

TEST(ContourRLGuruAllocationTest, DecisionsAllocateNothingOnceWarm) {
    auto game = testing::seededGame(9);
    ContourRLGuru player(*game, testing::seededPlayer(1));
    for (int i = 0; i < 500; ++i) player.respond();  // every piece type met, every buffer sized
    ASSERT_TRUE(testing::countingAllocatorInUse());

    const long before = testing::allocationCount.load();
    for (int i = 0; i < 2000 && !player.isDeceased(); ++i) player.respond();
    EXPECT_EQ(testing::allocationCount.load() - before, 0);
}

}  // namespace
}  // namespace stakka

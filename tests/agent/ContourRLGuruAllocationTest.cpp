// A decision allocates nothing once the player has warmed up: the well copies, the candidate list
// and the tie list are the player's own and reused. This program replaces the global operator new
// with a counting one to see it.
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "stakka/agent/ContourRLGuru.h"
#include "stakka/pieces/TwoSource.h"
#include "support/CountingAllocator.h"
#include "support/PlayerHarness.h"

namespace stakka {
namespace {

// The built well, sub-wells of six on eight columns (with their merge) and the whole well of seven.
TEST(ContourRLGuruAllocationTest, DecisionsAllocateNothingOnceWarm) {
    for (const auto& [width, coded] : {std::pair{6, 6}, std::pair{8, 6}, std::pair{7, 7}}) {
        SCOPED_TRACE(::testing::Message() << "width " << width << ", coded width " << coded);
        auto set = std::make_unique<TwoSource>();
        set->seed(9);
        ContourStakka game(std::move(set), width);
        PlayerSettings settings = testing::seededPlayer(1);
        settings.codedWidth = coded;
        ContourRLGuru player(game, settings);
        for (int i = 0; i < 500; ++i) player.respond();  // every piece type met, every buffer sized
        ASSERT_TRUE(testing::countingAllocatorInUse());

        const long before = testing::allocationCount.load();
        for (int i = 0; i < 2000 && !player.isDeceased(); ++i) player.respond();
        EXPECT_EQ(testing::allocationCount.load() - before, 0);
    }
}

}  // namespace
}  // namespace stakka

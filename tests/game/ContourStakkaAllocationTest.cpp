// The hot paths of the game allocate nothing once the piece table is warm: a landing on the real
// game (with its next piece) and a whole simulated placement on a borrowed board. This program
// replaces the global operator new with a counting one to see it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "stakka/game/ContourStakka.h"
#include "stakka/game/PlacementMoves.h"
#include "stakka/pieces/TwoSource.h"
#include "support/CountingAllocator.h"
#include "support/PieceTable.h"
#include "support/WellPicture.h"

namespace stakka {
namespace {

TEST(ContourStakkaAllocationTest, LandingsAndSimulatedPlacementsAllocateNothing) {
    auto owned = std::make_unique<TwoSource>();
    owned->seed(5);
    ContourStakka game(std::move(owned));
    testing::warmPieceTable(game.getSource());
    ASSERT_EQ(game.getSource().getCreationCount(), 20);
    ContourStakka sim(game.getSource(), true);
    testing::WellPicture real({"......", "......", "#.....", "##.#.#"});
    testing::WellPicture copy({"......", "......", "......", "......"});
    ASSERT_TRUE(testing::countingAllocatorInUse());

    const long before = testing::allocationCount.load();
    for (int placement = 0; placement < 500; ++placement) {
        const int rot = placement % 4;
        const int mov = placement / 4 % 6;
        // Simulated placement on a reused copy of the well.
        std::copy(real.cells().begin(), real.cells().end(), copy.cells().begin());
        sim.setBlocks(copy.cells());
        sim.setCurrentTetromino(game.getCurrentTetromino());
        PlacementMoves::play(sim, rot, mov);
        sim.resetXPos();
        // The same placement on the real game, which brings in its next piece.
        PlacementMoves::play(game, rot, mov);
        (void)game.getResultingHeight();
        (void)game.getNoNewCoveredHoles();
    }
    EXPECT_EQ(testing::allocationCount.load() - before, 0);
}

}  // namespace
}  // namespace stakka

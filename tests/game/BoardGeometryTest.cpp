// The shared geometry against the engine and the player: the board code is the player's own for
// every code of the built well, a code survives the trip through a board, and the action index
// and rewards are those the engine plays and reports.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "stakka/agent/ContourRLGuru.h"
#include "stakka/game/BoardGeometry.h"
#include "support/PlayerHarness.h"
#include "support/WellPicture.h"

namespace stakka {
namespace {

// Twelve coded cells give 2^12 = 4096 codes, few enough to try each one. The same board is reused
// throughout, so fillBoard must also clear cells set by the previous code.
TEST(BoardGeometryTest, CodesAreThePlayersOwnForEveryBoard) {
    auto game = testing::seededGame(1);
    ContourRLGuru player(*game, testing::seededPlayer(1));
    const BoardGeometry geometry;
    ASSERT_EQ(geometry.codes(), 4096u);
    std::array<bool, 24> board{};
    for (std::uint32_t code = 0; code < geometry.codes(); ++code) {
        geometry.fillBoard(code, board);
        ASSERT_EQ(geometry.codeOf(board), code);
        ASSERT_EQ(player.rawHash(board), static_cast<int>(code)) << "code " << code;
    }
}

// Cells are numbered from the left, the upper coded row first: its leftmost cell is bit 0 (1), and
// cells 0, 1 and 5 of the bottom row are bits 6, 7 and 11 (64, 128, 2048). The two full rows above
// add nothing.
TEST(BoardGeometryTest, TopRowsNeverEnterACode) {
    const BoardGeometry geometry;
    const auto board = testing::WellPicture::board({"######", "######", "#.....", "##...#"});
    EXPECT_EQ(geometry.codeOf(board), 1u + 64u + 128u + 2048u);
}

// A width of 10 has 2^20 codes, so only four are sampled for each width: the empty board, a single
// cell, all cells filled and a mixed pattern.
TEST(BoardGeometryTest, WiderWellsCodeTheirBottomTwoRows) {
    for (const int width : {6, 7, 8, 10}) {
        const BoardGeometry geometry(width);
        EXPECT_EQ(geometry.codeBits(), 2 * width);
        EXPECT_EQ(geometry.actions(), 4 * width);
        // A plain bool array, since std::vector<bool> packs its bits and cannot be viewed as a
        // span of bool.
        const auto cells = std::make_unique<bool[]>(static_cast<std::size_t>(geometry.cells()));
        const std::span<bool> view(cells.get(), static_cast<std::size_t>(geometry.cells()));
        for (const std::uint32_t code : {0u, 1u, geometry.codes() - 1, geometry.codes() / 3}) {
            geometry.fillBoard(code, view);
            EXPECT_EQ(geometry.codeOf(view), code) << "width " << width;
            for (int i = 0; i < geometry.firstCodedCell(); ++i)
                EXPECT_FALSE(view[static_cast<std::size_t>(i)]);
        }
        for (int rotation = 0; rotation < BoardGeometry::ROTATIONS; ++rotation)
            for (int column = 0; column < width; ++column) {
                const int action = geometry.action(rotation, column);
                EXPECT_EQ(geometry.rotationOf(action), rotation);
                EXPECT_EQ(geometry.columnOf(action), column);
            }
    }
}

// A reward is -100 for each row, so two rows give -200, and rowsOf turns -100 back into 1.
TEST(BoardGeometryTest, RewardsCountRowsAsTheEngineDoes) {
    EXPECT_EQ(BoardGeometry::rewardOf(0), 0);
    EXPECT_EQ(BoardGeometry::rewardOf(2), -200);
    EXPECT_EQ(BoardGeometry::rowsOf(-100), 1);
    EXPECT_EQ(BoardGeometry::rowsOf(0), 0);
}

}  // namespace
}  // namespace stakka

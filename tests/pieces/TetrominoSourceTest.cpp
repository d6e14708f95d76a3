// The seven-piece set: every piece in every rotation, its extents and colours, and the silence of
// the operations that print diagnostics in the small-piece set.
#include <gtest/gtest.h>

#include <array>
#include <iostream>
#include <memory>
#include <vector>

#include "pieces/PieceTestSupport.h"
#include "stakka/pieces/TetrominoSource.h"
#include "support/StreamCapture.h"

namespace stakka {
namespace {

using testing::filledCells;
using testing::PieceCase;
using testing::StreamCapture;
using testing::turned;

// Holds the cells, height and width expected of TetrominoSource as literal values and walks sets
// through them by type and rotation. A cell index is row * 4 + column, counted from the top left,
// so the left bend's {4, 8, 12, 13} fills column 0 of rows 1 to 3 and column 1 of row 3: height 3,
// width 2. The tests first build rotation 0 of each type and then turn from those records, so the
// pieces they examine are chosen and not drawn.
const std::array<PieceCase, 7> PIECES{{
    {"long",
     TetrominoSource::LONGBLOCK,
     {128, 128, 128},
     {{{0, 4, 8, 12}, {12, 13, 14, 15}, {0, 4, 8, 12}, {12, 13, 14, 15}}},
     {4, 1, 4, 1},
     {1, 4, 1, 4}},
    {"left zigzag",
     TetrominoSource::LZIGZAG,
     {0, 255, 0},
     {{{5, 8, 9, 12}, {8, 9, 13, 14}, {5, 8, 9, 12}, {8, 9, 13, 14}}},
     {3, 2, 3, 2},
     {2, 3, 2, 3}},
    {"right zigzag",
     TetrominoSource::RZIGZAG,
     {255, 0, 255},
     {{{4, 8, 9, 13}, {9, 10, 12, 13}, {4, 8, 9, 13}, {9, 10, 12, 13}}},
     {3, 2, 3, 2},
     {2, 3, 2, 3}},
    {"square",
     TetrominoSource::SQUAREBLOCK,
     {255, 0, 0},
     {{{8, 9, 12, 13}, {8, 9, 12, 13}, {8, 9, 12, 13}, {8, 9, 12, 13}}},
     {2, 2, 2, 2},
     {2, 2, 2, 2}},
    {"left bend",
     TetrominoSource::LBEND,
     {255, 255, 0},
     {{{4, 8, 12, 13}, {8, 9, 10, 12}, {4, 5, 9, 13}, {10, 12, 13, 14}}},
     {3, 2, 3, 2},
     {2, 3, 2, 3}},
    {"right bend",
     TetrominoSource::RBEND,
     {255, 255, 255},
     {{{5, 9, 12, 13}, {8, 12, 13, 14}, {4, 5, 8, 12}, {8, 9, 10, 14}}},
     {3, 2, 3, 2},
     {2, 3, 2, 3}},
    {"key",
     TetrominoSource::KEYBLOCK,
     {255, 200, 0},
     {{{4, 8, 9, 12}, {8, 9, 10, 13}, {5, 8, 9, 13}, {9, 12, 13, 14}}},
     {3, 2, 3, 2},
     {2, 3, 2, 3}},
}};

class TetrominoSourceTest : public ::testing::Test {
  protected:
    // Starts from the rotation-0 record and takes rot clockwise turns, so rot 0 returns that
    // record itself.
    const Tetromino& piece(int type, int rot) { return turned(set, *first[type], rot); }

    // Must stay declared above first, whose initialiser builds pieces through this set.
    TetrominoSource set;
    // Indexed by type, because the pieces are built in type order from 0. It holds bare addresses
    // and owns nothing.
    std::vector<const Tetromino*> first = testing::buildRotationZero(set);
};

TEST_F(TetrominoSourceTest, ReportsItsConstants) {
    // Equals the number of rows in PIECES. The table test visits only the types listed there, so a
    // new type needs a row as well as a new count here.
    EXPECT_EQ(set.getNoTetrominos(), 7);
    EXPECT_EQ(set.getMaxBlockSize(), 4);
    EXPECT_EQ(set.MAXROTATIONS, 4);
}

// Needs no fixture, as the helper makes its own two sets. The suite name differs because
// GoogleTest does not let TEST and TEST_F share one.
TEST(TetrominoSourceTestTable, EveryPieceInEveryRotationHasItsCellsHeightAndWidth) {
    testing::expectEveryPieceInEveryRotation<TetrominoSource>(PIECES);
}

TEST_F(TetrominoSourceTest, ExtentsFollowTheCellsOfEachRow) {
    struct Case {
        const char* name;
        int type;
        int rot;
        std::array<int, 4> left, right, top,
            bottom;  // by row (left, right) or column (top, bottom)
    };
    // Positions count from 1, and 0 marks a row or column with no filled cell. In {4, 5, 9, 13},
    // row 1 holds columns 0 and 1, giving left 1 and right 2; column 1 runs from row 1 to row 3,
    // giving top 2 and bottom 4.
    const Case cases[] = {
        {"long lying",
         TetrominoSource::LONGBLOCK,
         1,
         {0, 0, 0, 1},
         {0, 0, 0, 4},
         {4, 4, 4, 4},
         {4, 4, 4, 4}},
        {"left bend {4,5,9,13}",
         TetrominoSource::LBEND,
         2,
         {0, 1, 2, 2},
         {0, 2, 2, 2},
         {2, 2, 0, 0},
         {2, 4, 0, 0}},
        {"key {8,9,10,13}",
         TetrominoSource::KEYBLOCK,
         1,
         {0, 0, 1, 2},
         {0, 0, 3, 2},
         {3, 3, 3, 0},
         {3, 4, 3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Tetromino& p = piece(c.type, c.rot);
        // The box is square, so one index serves as the row for left and right and as the column
        // for top and bottom.
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(::testing::Message() << "row or column " << i);
            EXPECT_EQ(set.getLeftPosition(p, i), c.left[i]);
            EXPECT_EQ(set.getRightPosition(p, i), c.right[i]);
            EXPECT_EQ(set.getTopPosition(p, i), c.top[i]);
            EXPECT_EQ(set.getBottomPosition(&p, i), c.bottom[i]);
        }
    }
}

TEST_F(TetrominoSourceTest, RightBendTurnedBackFromZeroIsRotationThree) {
    const Tetromino& back = set.clockwise(*first[TetrominoSource::RBEND], false);
    EXPECT_EQ(back.tetRot, 3);
    EXPECT_EQ(filledCells(back), (std::vector<int>{8, 9, 10, 14}));
    // Compares addresses: one turn back and three turns forward must arrive at the same stored
    // piece, not at an equal copy.
    EXPECT_EQ(&back, &piece(TetrominoSource::RBEND, 3));
}

TEST_F(TetrominoSourceTest, PrintsNothingForAMissingPieceOrWhileNormalising) {
    StreamCapture out(std::cout);
    const Tetromino noCells(0);
    EXPECT_EQ(set.getBottomPosition(nullptr, 0), 0);
    EXPECT_EQ(set.getBottomPosition(&noCells, 0), 0);
    Tetromino topRight(4);
    // Cell 3 is row 0, column 3, the corner farthest from the bottom left. Moving it three columns
    // left and three rows down gives cell 12.
    topRight.tetArray[3] = true;
    set.clearspace(topRight);
    EXPECT_EQ(filledCells(topRight), (std::vector<int>{12}));
    EXPECT_EQ(out.text(), "");
}

}  // namespace
}  // namespace stakka

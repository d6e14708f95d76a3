// The small-piece set: every piece in every rotation, its extents, colours and the lines that only
// this set prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iostream>
#include <memory>
#include <vector>

#include "pieces/PieceTestSupport.h"
#include "stakka/pieces/TwoSource.h"
#include "support/StreamCapture.h"

namespace stakka {
namespace {

using testing::filledCells;
using testing::PieceCase;
using testing::StreamCapture;
using testing::turned;

// Checks TwoSource against literal shapes in a 2 by 2 box, where cells 0 and 1 are the upper row
// and 2 and 3 the lower. Shapes are expected settled in the bottom-left corner: a bare quarter
// turn would take the single from cell 2 to cell 0, yet its row shows 2 in each rotation. Beyond
// the table, the tests cover extents, the text sent to std::cout, and clearspace on hand-made
// patterns that need not be pieces of the set. The fixture's records of rotation 0 are the
// starting point for pieces picked by type and rotation.
const std::array<PieceCase, 5> PIECES{{
    {"single",
     TwoSource::SINGLEBLOCK,
     {128, 128, 128},
     {{{2}, {2}, {2}, {2}}},
     {1, 1, 1, 1},
     {1, 1, 1, 1}},
    {"double",
     TwoSource::DOUBLEBLOCK,
     {0, 255, 0},
     {{{2, 3}, {0, 2}, {2, 3}, {0, 2}}},
     {1, 2, 1, 2},
     {2, 1, 2, 1}},
    {"L",
     TwoSource::LBLOCK,
     {255, 0, 255},
     {{{1, 2, 3}, {0, 2, 3}, {0, 1, 2}, {0, 1, 3}}},
     {2, 2, 2, 2},
     {2, 2, 2, 2}},
    {"square",
     TwoSource::SQUAREBLOCK,
     {255, 0, 0},
     {{{0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}}},
     {2, 2, 2, 2},
     {2, 2, 2, 2}},
    {"xor",
     TwoSource::XORBLOCK,
     {255, 255, 0},
     {{{1, 2}, {0, 3}, {1, 2}, {0, 3}}},
     {2, 2, 2, 2},
     {2, 2, 2, 2}},
}};

class TwoSourceTest : public ::testing::Test {
  protected:
    const Tetromino& piece(int type, int rot) { return turned(set, *first[type], rot); }

    // Declared before first, since members are initialised in declaration order and first is
    // filled from this set.
    TwoSource set;
    std::vector<const Tetromino*> first = testing::buildRotationZero(set);
};

TEST_F(TwoSourceTest, ReportsItsConstants) {
    // Matches the length of PIECES; a type added to the set without a row there would otherwise go
    // unchecked.
    EXPECT_EQ(set.getNoTetrominos(), 5);
    EXPECT_EQ(set.getMaxBlockSize(), 2);
    EXPECT_EQ(set.MAXROTATIONS, 4);
}

TEST(TwoSourceTestTable, EveryPieceInEveryRotationHasItsCellsHeightAndWidth) {
    testing::expectEveryPieceInEveryRotation<TwoSource>(PIECES);
}

// One extent query with its answer. The function pointer lets a single table mix all four
// directions, and argument is a row for left and right but a column for top and bottom.
struct ExtentCase {
    const char* name;
    int type;
    int rot;
    int (*extent)(const TwoSource&, const Tetromino&, int);
    int argument;
    int expected;
};

// These wrappers give the four queries one signature to fit ExtentCase; getBottomPosition takes a
// pointer where the others take a reference.
int left(const TwoSource& s, const Tetromino& p, int row) { return s.getLeftPosition(p, row); }
int right(const TwoSource& s, const Tetromino& p, int row) { return s.getRightPosition(p, row); }
int top(const TwoSource& s, const Tetromino& p, int column) { return s.getTopPosition(p, column); }
int bottom(const TwoSource& s, const Tetromino& p, int column) {
    return s.getBottomPosition(&p, column);
}

TEST_F(TwoSourceTest, ExtentsAreOneBasedAndZeroWhenEmpty) {
    // An answer is the index plus 1, which leaves 0 free for an empty line. For L {0, 1, 3}, row 1
    // holds only cell 3, in column 1, so its left is 2, while column 0 holds only cell 0, so its
    // bottom is 1.
    const ExtentCase cases[] = {
        {"vertical double: top of column 0", TwoSource::DOUBLEBLOCK, 1, top, 0, 1},
        {"vertical double: bottom of column 0", TwoSource::DOUBLEBLOCK, 1, bottom, 0, 2},
        {"vertical double: top of empty column 1", TwoSource::DOUBLEBLOCK, 1, top, 1, 0},
        {"vertical double: bottom of empty column 1", TwoSource::DOUBLEBLOCK, 1, bottom, 1, 0},
        {"horizontal double: right of row 1", TwoSource::DOUBLEBLOCK, 0, right, 1, 2},
        {"horizontal double: empty row 0", TwoSource::DOUBLEBLOCK, 0, left, 0, 0},
        {"xor {0,3}: left of row 0", TwoSource::XORBLOCK, 1, left, 0, 1},
        {"xor {0,3}: left of row 1", TwoSource::XORBLOCK, 1, left, 1, 2},
        {"xor {1,2}: right of row 1", TwoSource::XORBLOCK, 0, right, 1, 1},
        {"xor {1,2}: bottom of column 1", TwoSource::XORBLOCK, 0, bottom, 1, 1},
        {"L {0,1,3}: left of row 1", TwoSource::LBLOCK, 3, left, 1, 2},
        {"L {0,1,3}: bottom of column 0", TwoSource::LBLOCK, 3, bottom, 0, 1},
        {"L {1,2,3}: top of column 0", TwoSource::LBLOCK, 0, top, 0, 2},
        {"single: right of row 1", TwoSource::SINGLEBLOCK, 0, right, 1, 1},
    };
    for (const ExtentCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.extent(set, piece(c.type, c.rot), c.argument), c.expected);
    }
}

TEST_F(TwoSourceTest, BottomPositionReportsAMissingPieceOrCellArray) {
    const Tetromino noCells(0);
    struct Case {
        const char* name;
        const Tetromino* piece;
        const char* line;
        int result;
    };
    // An empty line means that nothing may be printed. The handed-out L {1, 2, 3} has cell 2 in
    // column 0, which is row 1, hence the result 2.
    const Case cases[] = {
        {"null piece", nullptr, "tetpointer is null\n", 0},
        {"piece without cells", &noCells, "tetArray is null\n", 0},
        {"handed-out piece", &piece(TwoSource::LBLOCK, 0), "", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case keeps one case's message out of the next comparison.
        StreamCapture out(std::cout);
        EXPECT_EQ(set.getBottomPosition(c.piece, 0), c.result);
        EXPECT_EQ(out.text(), c.line);
    }
}

// All fifteen non-empty patterns of the box: each ends in the bottom-left corner as a shifted copy
// of itself, and the guard of the downward shift never fires.
TEST_F(TwoSourceTest, ClearspaceNormalisesEveryPatternSilently) {
    // Starts at 1 because an empty box has no first filled column to shift by.
    for (int pattern = 1; pattern < 16; ++pattern) {
        SCOPED_TRACE(::testing::Message() << "pattern " << pattern);
        Tetromino p(2);
        // Bit n of the pattern fills cell n, so pattern 6, binary 0110, fills cells 1 and 2.
        for (int cell = 0; cell < 4; ++cell) p.tetArray[cell] = (pattern >> cell & 1) != 0;
        // Expected: shift left by the first filled column and down by the empty bottom rows.
        int minColumn = 1, maxRow = 0;
        // Both bounds start at the opposite extreme, column 1 and row 0, so that filled cells can
        // only tighten them.
        for (int cell = 0; cell < 4; ++cell) {
            if (!p.tetArray[cell]) continue;
            minColumn = std::min(minColumn, cell % 2);
            maxRow = std::max(maxRow, cell / 2);
        }
        std::vector<int> expected;
        // Pattern 2 fills only cell 1, so minColumn is 1 and maxRow 0, and the cell moves to (0 +
        // 1 - 0) * 2 + 1 - 1 = 2. Pattern 9, cells 0 and 3, already touches both edges and stays
        // put.
        for (int cell = 0; cell < 4; ++cell)
            if (p.tetArray[cell])
                expected.push_back((cell / 2 + 1 - maxRow) * 2 + cell % 2 - minColumn);
        // filledCells lists indices in ascending order, and comparing vectors depends on order.
        std::sort(expected.begin(), expected.end());

        StreamCapture out(std::cout);
        set.clearspace(p);
        EXPECT_EQ(out.text(), "");
        EXPECT_EQ(filledCells(p), expected);
    }
}

}  // namespace
}  // namespace stakka

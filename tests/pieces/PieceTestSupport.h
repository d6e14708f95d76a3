// Test helpers for piece sets: listing the filled cells of a piece, reaching a given rotation of a
// type without drawing at random, and checking a table of every piece in every rotation.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "stakka/pieces/Tetromino.h"
#include "stakka/pieces/TetrominoSet.h"

namespace stakka::testing {

// The indices of the filled cells, ascending.
inline std::vector<int> filledCells(const Tetromino& piece) {
    std::vector<int> cells;
    for (std::size_t i = 0; i < piece.tetArray.size(); ++i)
        if (piece.tetArray[i]) cells.push_back(static_cast<int>(i));
    return cells;
}

// Builds rotation 0 of every type with createBlock, so that later lookups never draw at random.
// Call it on a fresh set, before anything has drawn from it.
inline std::vector<const Tetromino*> buildRotationZero(TetrominoSet& set) {
    std::vector<const Tetromino*> first;
    for (int type = 0; type < set.getNoTetrominos(); ++type)
        first.push_back(&set.createBlock(std::make_unique<Tetromino>(set.getMaxBlockSize()), type));
    return first;
}

// Rotation rot of the type, reached from its rotation-0 record by clockwise (or counter-clockwise)
// quarter turns.
inline const Tetromino& turned(TetrominoSet& set, const Tetromino& start, int rot,
                               bool turnClockwise = true) {
    const Tetromino* piece = &start;
    const int steps = turnClockwise ? rot : (set.MAXROTATIONS - rot) % set.MAXROTATIONS;
    for (int i = 0; i < steps; ++i) piece = &set.clockwise(*piece, turnClockwise);
    return *piece;
}

// One type of a set: its colour and, by rotation 0 to 3, its cells, height and width.
struct PieceCase {
    const char* name;
    int type;
    Color color;
    std::array<std::vector<int>, 4> cells;
    std::array<int, 4> height;
    std::array<int, 4> width;
};

// Checks every piece of the table in every rotation. Both routes into the piece table, clockwise
// turns from rotation 0 on one set and counter-clockwise turns on another, must give the same
// cells.
template <typename Set, std::size_t N>
void expectEveryPieceInEveryRotation(const std::array<PieceCase, N>& table) {
    Set set;
    Set backwards;
    const std::vector<const Tetromino*> first = buildRotationZero(set);
    const std::vector<const Tetromino*> backwardsFirst = buildRotationZero(backwards);
    for (const PieceCase& expected : table) {
        for (int rot = 0; rot < 4; ++rot) {
            SCOPED_TRACE(::testing::Message() << expected.name << " rotation " << rot);
            const Tetromino& forward = turned(set, *first[expected.type], rot);
            const Tetromino& backward =
                turned(backwards, *backwardsFirst[expected.type], rot, false);
            for (const Tetromino* p : {&forward, &backward}) {
                EXPECT_EQ(filledCells(*p), expected.cells[rot]);
                EXPECT_EQ(p->tetType, expected.type);
                EXPECT_EQ(p->tetRot, rot);
                EXPECT_EQ(p->tetColor, expected.color);
            }
            EXPECT_EQ(set.getHeightTetromino(forward), expected.height[rot]);
            EXPECT_EQ(set.getWidthTetromino(forward), expected.width[rot]);
        }
    }
}

}  // namespace stakka::testing

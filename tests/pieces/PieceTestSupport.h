// Test helpers for piece sets: capturing what the code prints on std::cout, listing the filled
// cells of a piece, and reaching a given rotation of a type without drawing at random.
#pragma once

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pieces/Tetromino.h"
#include "pieces/TetrominoSet.h"

namespace stakka::testing {

// Swaps std::cout's buffer for a string buffer while it lives.
class CoutCapture {
  public:
    CoutCapture() : saved(std::cout.rdbuf(captured.rdbuf())) {}
    CoutCapture(const CoutCapture&) = delete;
    CoutCapture& operator=(const CoutCapture&) = delete;
    ~CoutCapture() { std::cout.rdbuf(saved); }

    std::string text() const { return captured.str(); }

  private:
    std::ostringstream captured;
    std::streambuf* saved;
};

// The indices of the filled cells, ascending.
inline std::vector<int> filledCells(const Tetromino& piece) {
    std::vector<int> cells;
    for (std::size_t i = 0; i < piece.tetArray.size(); ++i)
        if (piece.tetArray[i]) cells.push_back(static_cast<int>(i));
    return cells;
}

// Builds rotation 0 of every type with createBlock, so that later lookups never draw at random.
// Call it on a fresh set only: createBlock replaces (and destroys) the rotation-0 records.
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

}  // namespace stakka::testing

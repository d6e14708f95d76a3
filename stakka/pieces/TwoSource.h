// The small-piece set every game uses by default: five pieces of one to four cells in a 2 x 2 box.
// Box cells: 0 top left, 1 top right, 2 bottom left, 3 bottom right.
#pragma once

#include "stakka/pieces/TetrominoSet.h"

namespace stakka {

class TwoSource final : public TetrominoSet {
  public:
    static constexpr int SINGLEBLOCK = 0;            // one cell
    static constexpr int DOUBLEBLOCK = 1;            // two cells side by side
    static constexpr int LBLOCK = 2;                 // three cells in an L
    static constexpr int SQUAREBLOCK = 3;            // all four cells
    static constexpr int XORBLOCK = 4;               // two cells on a diagonal
    static constexpr int PIECETYPES = XORBLOCK + 1;  // the five pieces of the set

    TwoSource();

    // Prints "tetpointer is null" for a null piece, or "tetArray is null" for a piece without
    // cells, and then returns 0.
    int getBottomPosition(const Tetromino* piece, int column) const override;
    // Reports a write of the downward shift outside the bottom row with "Nearly went pear shaped
    // with : " and the cell number (which the 2 x 2 box never does).
    void clearspace(Tetromino& piece) override;

  protected:
    void paintRotationZero(Tetromino& piece, int type) const override;
};

}  // namespace stakka

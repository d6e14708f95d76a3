// The seven-piece set: every four-cell piece in a 4 x 4 box, cell r * 4 + c.
#pragma once

#include "stakka/pieces/TetrominoSet.h"

namespace stakka {

class TetrominoSource final : public TetrominoSet {
  public:
    static constexpr int LONGBLOCK = 0;    // four cells in a line
    static constexpr int LZIGZAG = 1;      // zigzag, upper cell on the right in rotation 0
    static constexpr int RZIGZAG = 2;      // zigzag, upper cell on the left in rotation 0
    static constexpr int SQUAREBLOCK = 3;  // 2 x 2 square
    static constexpr int LBEND = 4;        // three in a line with the foot to the right
    static constexpr int RBEND = 5;        // three in a line with the foot to the left
    static constexpr int KEYBLOCK = 6;     // three in a line with a knob in the middle

    TetrominoSource();

  protected:
    void paintRotationZero(Tetromino& piece, int type) const override;
};

}  // namespace stakka

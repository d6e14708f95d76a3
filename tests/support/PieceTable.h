// Fills a piece set's table before a measurement, so that no measured step builds a piece: every
// type is drawn (many times, at random) and turned through all of its rotations.
#pragma once

#include "stakka/pieces/Tetromino.h"
#include "stakka/pieces/TetrominoSet.h"

namespace stakka::testing {

inline void warmPieceTable(TetrominoSet& set) {
    for (int i = 0; i < 2000; ++i) {
        const Tetromino* p = &set.newBlock();
        for (int rot = 0; rot < set.MAXROTATIONS; ++rot) p = &set.clockwise(*p, true);
    }
}

}  // namespace stakka::testing

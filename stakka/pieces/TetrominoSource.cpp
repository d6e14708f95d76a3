// The seven four-cell pieces in their 4 x 4 box, cell r * 4 + c with row 0 at the top. Each
// rotation-0 pattern below already sits in the bottom-left corner; the other rotations are built by
// the shared quarter turn on first demand.
#include "stakka/pieces/TetrominoSource.h"

#include <array>

namespace stakka {

namespace {

constexpr int TYPES = 7;
constexpr int BOX_SIDE = 4;
constexpr int ROTATIONS = 4;

struct Pattern {
    Color color;
    std::array<int, 4> cells;
};

// Indexed by type number.
constexpr std::array<Pattern, TYPES> ROTATION_ZERO{{
    {{128, 128, 128}, {0, 4, 8, 12}},   // LONGBLOCK
    {{0, 255, 0}, {5, 8, 9, 12}},       // LZIGZAG
    {{255, 0, 255}, {4, 8, 9, 13}},     // RZIGZAG
    {{255, 0, 0}, {8, 9, 12, 13}},      // SQUAREBLOCK
    {{255, 255, 0}, {4, 8, 12, 13}},    // LBEND
    {{255, 255, 255}, {5, 9, 12, 13}},  // RBEND
    {{255, 200, 0}, {4, 8, 9, 12}},     // KEYBLOCK
}};

}  // namespace

TetrominoSource::TetrominoSource() : TetrominoSet(TYPES, BOX_SIDE, ROTATIONS) {}

void TetrominoSource::paintRotationZero(Tetromino& piece, int type) const {
    if (type < 0 || type >= TYPES) return;
    const Pattern& pattern = ROTATION_ZERO[static_cast<std::size_t>(type)];
    piece.tetColor = pattern.color;
    for (const int cell : pattern.cells) piece.tetArray[static_cast<std::size_t>(cell)] = true;
}

}  // namespace stakka

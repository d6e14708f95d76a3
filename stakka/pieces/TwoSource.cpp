// The five small pieces in their 2 x 2 box. Box cells: 0 top left, 1 top right, 2 bottom left,
// 3 bottom right; every rotation-0 pattern below already sits in the bottom-left corner.
#include "stakka/pieces/TwoSource.h"

#include <algorithm>
#include <initializer_list>
#include <iostream>

#include "stakka/platform/NumberText.h"

namespace stakka {

namespace {

constexpr int BOX_SIDE = 2;
constexpr int ROTATIONS = 4;

// Only sets cells to true, so any cell not listed keeps its value; tetArray must already be long
// enough for every index given.
void fill(Tetromino& piece, std::initializer_list<int> cells) {
    for (const int cell : cells) piece.tetArray[static_cast<std::size_t>(cell)] = true;
}

}  // namespace

// PIECETYPES covers types 0 to 4, the cases of paintRotationZero; a further piece needs a case
// there as well as a higher count.
TwoSource::TwoSource() : TetrominoSet(PIECETYPES, BOX_SIDE, ROTATIONS) {}

int TwoSource::getBottomPosition(const Tetromino* piece, int column) const {
    if (piece == nullptr) {
        std::cout << "tetpointer is null\n";
        return 0;
    }
    // Must follow the null test, since it dereferences piece.
    if (piece->tetArray.empty()) {
        std::cout << "tetArray is null\n";
        return 0;
    }
    return TetrominoSet::getBottomPosition(piece, column);
}

void TwoSource::clearspace(Tetromino& piece) {
    if (!hasSetBox(piece)) return;
    bool* const cell = piece.tetArray.data();
    // An empty box would satisfy both loop conditions below forever, as shifting moves no cell
    // into the left column or bottom row.
    if (std::none_of(cell, cell + 4, [](bool filled) { return filled; })) return;
    // The downward shift may only write the bottom row; anything else is reported and written.
    const auto lower = [cell](int target, bool value) {
        if (target != 2 && target != 3)
            std::cout << "Nearly went pear shaped with : " << numberText(target) << '\n';
        cell[target] = value;
    };
    // With the left column empty, moving every cell down one index equals a shift left: cells {1,
    // 3} become {0, 2}. Each cell is read before it is overwritten, and one pass is enough.
    while (!cell[0] && !cell[2]) {
        cell[0] = cell[1];
        cell[1] = cell[2];
        cell[2] = cell[3];
        cell[3] = false;
    }
    // Copies the top row down before clearing it: a lone cell 1, already moved to 0 above, ends at
    // 2.
    while (!cell[2] && !cell[3]) {
        lower(3, cell[1]);
        lower(2, cell[0]);
        cell[0] = false;
        cell[1] = false;
    }
}

void TwoSource::paintRotationZero(Tetromino& piece, int type) const {
    switch (type) {
        case SINGLEBLOCK:
            piece.tetColor = Color{128, 128, 128};
            fill(piece, {2});
            break;
        case DOUBLEBLOCK:
            piece.tetColor = Color{0, 255, 0};
            fill(piece, {2, 3});
            break;
        case LBLOCK:
            piece.tetColor = Color{255, 0, 255};
            fill(piece, {1, 2, 3});
            break;
        case SQUAREBLOCK:
            piece.tetColor = Color{255, 0, 0};
            fill(piece, {0, 1, 2, 3});
            break;
        case XORBLOCK:
            piece.tetColor = Color{255, 255, 0};
            fill(piece, {1, 2});
            break;
        // An unknown type leaves colour and cells untouched.
        default:
            break;
    }
}

}  // namespace stakka

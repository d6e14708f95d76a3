// Shared piece-set mechanics: the piece table filled on first demand, the random draw, the quarter
// turn with its normalisation, and the extent scans. A piece whose box is not MAXBLOCKSIZE square
// belongs to no set; the scans answer 0 for it and never index past its cells.
#include "stakka/pieces/TetrominoSet.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>
#include <utility>

namespace stakka {

namespace {

// Cell (r, c) of a box of side m.
bool at(const Tetromino& piece, int m, int r, int c) {
    // Does no bounds check of its own: callers first make sure that the box has side m and that r
    // and c lie in 0 to m - 1.
    return piece.tetArray[static_cast<std::size_t>(r * m + c)];
}

}  // namespace

// Every table entry starts null and is filled on demand. The generator starts from entropy, so
// draws differ between runs unless seed is called.
TetrominoSet::TetrominoSet(int numTetrominos, int maxBlockSize, int maxRotations)
    : NUMTETROMINOS(numTetrominos),
      MAXBLOCKSIZE(maxBlockSize),
      MAXROTATIONS(maxRotations),
      flyWeightStructure(static_cast<std::size_t>(maxRotations) * numTetrominos),
      randBlock(RandomStream::entropySeed()) {}

TetrominoSet::~TetrominoSet() = default;

// Measures from the box's bottom edge, so it equals the piece's own height only when the piece
// rests on the bottom row, as clearspace leaves it. In a box of 4 with the topmost filled cell in
// row 2, the answer is 2.
int TetrominoSet::getHeightTetromino(const Tetromino& piece) const {
    if (!hasSetBox(piece)) return 0;
    const int m = MAXBLOCKSIZE;
    for (int r = 0; r < m; ++r)
        for (int c = 0; c < m; ++c)
            if (at(piece, m, r, c)) return m - r;
    return 0;
}

// Counts from column 0, so empty columns to the left of the piece are included until clearspace
// has shifted it.
int TetrominoSet::getWidthTetromino(const Tetromino& piece) const {
    if (!hasSetBox(piece)) return 0;
    const int m = MAXBLOCKSIZE;
    for (int c = m - 1; c >= 0; --c)
        for (int r = 0; r < m; ++r)
            if (at(piece, m, r, c)) return c + 1;
    return 0;
}

// For a row of 4 with columns 1 and 2 filled this gives 3, and getLeftPosition gives 2.
int TetrominoSet::getRightPosition(const Tetromino& piece, int row) const {
    const int m = MAXBLOCKSIZE;
    if (!hasSetBox(piece) || row < 0 || row >= m) return 0;
    for (int c = m - 1; c >= 0; --c)
        if (at(piece, m, row, c)) return c + 1;
    return 0;
}

int TetrominoSet::getLeftPosition(const Tetromino& piece, int row) const {
    const int m = MAXBLOCKSIZE;
    if (!hasSetBox(piece) || row < 0 || row >= m) return 0;
    for (int c = 0; c < m; ++c)
        if (at(piece, m, row, c)) return c + 1;
    return 0;
}

// For a column of 4 with rows 2 and 3 filled this gives 3, and getBottomPosition gives 4.
int TetrominoSet::getTopPosition(const Tetromino& piece, int column) const {
    const int m = MAXBLOCKSIZE;
    if (!hasSetBox(piece) || column < 0 || column >= m) return 0;
    for (int r = 0; r < m; ++r)
        if (at(piece, m, r, column)) return r + 1;
    return 0;
}

int TetrominoSet::getBottomPosition(const Tetromino* piece, int column) const {
    const int m = MAXBLOCKSIZE;
    if (piece == nullptr || !hasSetBox(*piece) || column < 0 || column >= m) return 0;
    for (int r = m - 1; r >= 0; --r)
        if (at(*piece, m, r, column)) return r + 1;
    return 0;
}

// Looks the result up by type and rotation alone; the given piece's cells and colour matter only
// when the entry is still missing and has to be built from them.
const Tetromino& TetrominoSet::clockwise(const Tetromino& piece, bool turnClockwise) {
    const int type = piece.tetType;
    int rotation = piece.tetRot;
    if (turnClockwise) {
        // Wraps at both ends: with 4 rotations, clockwise from 3 gives 0, and counter-clockwise
        // from 0 gives 3.
        rotation = rotation + 1 > MAXROTATIONS - 1 ? 0 : rotation + 1;
    } else {
        rotation = rotation - 1 < 0 ? MAXROTATIONS - 1 : rotation - 1;
    }
    std::unique_ptr<Tetromino>& entry = tableEntry(rotation, type);
    if (entry) return *entry;
    // Needed only on the building path, where the turn below indexes the source cells with the
    // set's own side length.
    if (!hasSetBox(piece)) throw std::out_of_range("piece box does not match the piece set");

    auto turned = std::make_unique<Tetromino>(MAXBLOCKSIZE);
    ++creationCount;
    turned->tetColor = piece.tetColor;
    turned->tetType = type;
    turned->tetRot = rotation;
    const int m = MAXBLOCKSIZE;
    for (int r = 0; r < m; ++r) {
        for (int c = 0; c < m; ++c) {
            // Each target cell pulls its source. With m = 4, target (0, 0) takes (3, 0), the
            // bottom-left cell, on a clockwise turn, and (0, 3), the top-right cell, on the other.
            const bool filled =
                turnClockwise ? at(piece, m, m - 1 - c, r) : at(piece, m, c, m - 1 - r);
            turned->tetArray[static_cast<std::size_t>(r * m + c)] = filled;
        }
    }
    clearspace(*turned);
    // Stored only once turned and normalised, so an exception on the way leaves the entry null and
    // a later call can build it again.
    entry = std::move(turned);
    return *entry;
}

int TetrominoSet::getNoTetrominos() const { return NUMTETROMINOS; }

int TetrominoSet::getMaxBlockSize() const { return MAXBLOCKSIZE; }

// The type is drawn before the table is looked at, so the sequence of types depends only on the
// generator and not on which pieces already exist.
const Tetromino& TetrominoSet::newBlock() {
    const auto type = static_cast<int>(randBlock.below(static_cast<std::uint32_t>(NUMTETROMINOS)));
    if (const std::unique_ptr<Tetromino>& entry = tableEntry(0, type)) return *entry;
    auto fresh = std::make_unique<Tetromino>(MAXBLOCKSIZE);
    ++creationCount;
    return createBlock(std::move(fresh), type);
}

void TetrominoSet::resetCreationCount() { creationCount = 0; }

int TetrominoSet::getCreationCount() const { return creationCount; }

void TetrominoSet::clearspace(Tetromino& piece) {
    if (!hasSetBox(piece)) return;
    const std::span<bool> cells = piece.tetArray;
    // Without a filled cell both loops below would run for ever, since shifting never makes column
    // 0 or the bottom row non-empty.
    if (std::none_of(cells.begin(), cells.end(), [](bool filled) { return filled; })) return;
    const int m = MAXBLOCKSIZE;
    const auto columnZeroEmpty = [&] {
        for (int r = 0; r < m; ++r)
            if (at(piece, m, r, 0)) return false;
        return true;
    };
    const auto bottomRowEmpty = [&] {
        for (int c = 0; c < m; ++c)
            if (at(piece, m, m - 1, c)) return false;
        return true;
    };
    while (columnZeroEmpty()) {
        // Shifts the whole row-major array by one instead of row by row. The cell that crosses
        // into the row above comes from column 0, which is empty here: with m = 4, cell 4 moves to
        // index 3 as an empty cell.
        std::copy(cells.begin() + 1, cells.end(), cells.begin());
        cells.back() = false;
    }
    while (bottomRowEmpty()) {
        // The ranges overlap with the target further on, so the copy runs from the back. It leaves
        // the old top row in place, which the fill then clears. Moving down keeps each cell's
        // column, so the left alignment holds.
        std::copy_backward(cells.begin(), cells.end() - m, cells.end());
        std::fill(cells.begin(), cells.begin() + m, false);
    }
}

const Tetromino& TetrominoSet::createBlock(std::unique_ptr<Tetromino> piece, int type) {
    if (!piece || !hasSetBox(*piece))
        throw std::invalid_argument("createBlock needs a fresh piece of the set's box size");
    std::fill(piece->tetArray.begin(), piece->tetArray.end(), false);
    piece->tetType = type;
    piece->tetRot = 0;
    // Tested before painting, because paintRotationZero expects a type inside the set.
    if (type < 0 || type >= NUMTETROMINOS) {
        std::cout << "Generating random numbers out of bounds\n";
        throw std::out_of_range("piece type outside the piece set");
    }
    // Painted before the table is touched, so an exception here leaves the old entry in place.
    paintRotationZero(*piece, type);
    std::unique_ptr<Tetromino>& entry = tableEntry(0, type);
    // A record the table lets go of may still be a game's falling or waiting piece: the set keeps
    // it for its whole life, like every piece it hands out.
    if (entry) replacedPieces.push_back(std::move(entry));
    entry = std::move(piece);
    return *entry;
}

// Rows of the flat table are rotations: with 7 types, rotation 2 of type 3 is element 17. Both
// indices are checked separately, since rotation 0 with type 7 would otherwise land on rotation 1
// of type 0. turned() computes the same index inline, so the two must change together.
std::unique_ptr<Tetromino>& TetrominoSet::tableEntry(int rotation, int type) {
    if (rotation < 0 || rotation >= MAXROTATIONS || type < 0 || type >= NUMTETROMINOS)
        throw std::out_of_range("piece table index outside the table");
    return flyWeightStructure[static_cast<std::size_t>(rotation) * NUMTETROMINOS + type];
}

}  // namespace stakka

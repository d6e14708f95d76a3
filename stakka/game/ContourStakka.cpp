// The game engine. The board is a flat span of WIDTH x HEIGHT cells, cell (y, x) at y * WIDTH + x,
// row 0 at the top; the piece box of side M covers board rows blockPosY - M to blockPosY - 1 and
// columns blockPosX to blockPosX + M - 1. Box rows above the well are never tested and are lost on
// landing; no cell outside the board is ever read or written.
#include "stakka/game/ContourStakka.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

#include "stakka/game/PlacementMoves.h"
#include "stakka/pieces/TwoSource.h"
#include "stakka/platform/NumberText.h"

namespace stakka {

namespace {

TetrominoSet& requireSet(const std::unique_ptr<TetrominoSet>& set) {
    if (!set) throw std::invalid_argument("a real game needs a piece set");
    return *set;
}

int checkedWidth(int width) {
    if (width < ContourStakka::MINFULLWIDTH || width > ContourStakka::MAXFULLWIDTH) {
        throw std::invalid_argument(
            "the well's width must be " + std::to_string(ContourStakka::MINFULLWIDTH) + " to " +
            std::to_string(ContourStakka::MAXFULLWIDTH) + " columns, not " + std::to_string(width));
    }
    return width;
}

}  // namespace

ContourStakka::ContourStakka() : ContourStakka(std::make_unique<TwoSource>()) {}

ContourStakka::ContourStakka(int width) : ContourStakka(std::make_unique<TwoSource>(), width) {}

ContourStakka::ContourStakka(std::unique_ptr<TetrominoSet> set, int width)
    : ContourStakka(requireSet(set), std::move(set), checkedWidth(width), false) {}

ContourStakka::ContourStakka(TetrominoSet& set, bool full, int fullWidth)
    : ContourStakka(set, nullptr, full ? checkedWidth(fullWidth) : CONCEPTUALWIDTH, true) {}

ContourStakka::ContourStakka(TetrominoSet& set, std::unique_ptr<TetrominoSet>&& owned, int width,
                             bool conceptualGame)
    : WIDTH(width),
      MAXBLOCKSIZE(set.getMaxBlockSize()),
      ownedSource(std::move(owned)),
      theSource(set),
      conceptual(conceptualGame),
      extentsStride(1 + 4 * static_cast<std::size_t>(std::max(MAXBLOCKSIZE, 0))),
      extentsOwner(static_cast<std::size_t>(set.NUMTETROMINOS * set.MAXROTATIONS) + 1, nullptr),
      extentsValues(extentsOwner.size() * extentsStride, 0),
      pieceTypes(set.NUMTETROMINOS),
      tableSlots(extentsOwner.size() - 1),
      builtShape(MAXBLOCKSIZE == BUILTBOX && WIDTH == BUILTWIDTH && HEIGHT == BUILTHEIGHT),
      smallBox(MAXBLOCKSIZE == BUILTBOX && HEIGHT == BUILTHEIGHT && WIDTH >= BUILTWIDTH &&
               WIDTH <= MAXFULLWIDTH) {
    if (conceptual) return;
    ownedBoard = std::make_unique<bool[]>(static_cast<std::size_t>(WIDTH) * HEIGHT);
    blocks = std::span<bool>(ownedBoard.get(), static_cast<std::size_t>(WIDTH) * HEIGHT);
    nextTetromino = &theSource.newBlock();
    nextPiece();
}

ContourStakka::Extents ContourStakka::measureExtents(const Tetromino& piece) {
    const int m = MAXBLOCKSIZE;
    const bool inTable = piece.tetType >= 0 && piece.tetType < theSource.NUMTETROMINOS &&
                         piece.tetRot >= 0 && piece.tetRot < theSource.MAXROTATIONS;
    const std::size_t slot =
        inTable ? static_cast<std::size_t>(piece.tetRot * theSource.NUMTETROMINOS + piece.tetType)
                : extentsOwner.size() - 1;
    std::int16_t* values = extentsValues.data() + slot * extentsStride;
    values[0] = static_cast<std::int16_t>(theSource.getWidthTetromino(piece));
    for (int i = 0; i < m; ++i) {
        values[1 + i] = static_cast<std::int16_t>(theSource.getLeftPosition(piece, i));
        values[1 + m + i] = static_cast<std::int16_t>(theSource.getRightPosition(piece, i));
        values[1 + 2 * m + i] = static_cast<std::int16_t>(theSource.getBottomPosition(&piece, i));
        // The row's cells as bits, for the built path (whose box row fits an int16 many times).
        int row = 0;
        for (int c = 0; c < std::min(m, 15); ++c) {
            const auto cell = static_cast<std::size_t>(i * m + c);
            if (cell < piece.tetArray.size()) row |= static_cast<int>(piece.tetArray[cell]) << c;
        }
        values[1 + 3 * m + i] = static_cast<std::int16_t>(row);
    }
    // The last slot serves every piece from outside the table and so never counts as known.
    extentsOwner[slot] = inTable ? &piece : nullptr;
    lastFallen = nullptr;
    spawnTurnsFrom = nullptr;
    return Extents(values, m);
}

void ContourStakka::reportLostPosition(const char* where, int position) {
    std::cout << "I cant constrain it, things have already gone pear shaped " << where
              << numberText(position) << '\n';
}

void ContourStakka::reportNullPiece() { std::cout << "Pointer passed to virtual is null\n"; }

bool ContourStakka::moveInGeneral(int code) { return moveIn<false>(code); }

// The small box in a well wider than the built one: one compiled case per width.
static_assert(ContourStakka::MAXFULLWIDTH == 11, "one case per width");

bool ContourStakka::dropSmallBoxOfAnyWidth() {
    switch (WIDTH) {
        case 7:
            return dropSmallBox<7>();
        case 8:
            return dropSmallBox<8>();
        case 9:
            return dropSmallBox<9>();
        case 10:
            return dropSmallBox<10>();
        case 11:
            return dropSmallBox<11>();
        default:
            return dropSmallBox<BUILTWIDTH>();
    }
}

void ContourStakka::combineSmallBoxOfAnyWidth() {
    std::lock_guard<RecursiveMutex> lock(gameLock);
    switch (WIDTH) {
        case 7:
            return combineSmallBox<7>(loadSmallBox<7>(blocks.data()));
        case 8:
            return combineSmallBox<8>(loadSmallBox<8>(blocks.data()));
        case 9:
            return combineSmallBox<9>(loadSmallBox<9>(blocks.data()));
        case 10:
            return combineSmallBox<10>(loadSmallBox<10>(blocks.data()));
        case 11:
            return combineSmallBox<11>(loadSmallBox<11>(blocks.data()));
        default:
            return combineSmallBox<BUILTWIDTH>(loadSmallBox<BUILTWIDTH>(blocks.data()));
    }
}

void ContourStakka::reduceSmallBoxOfAnyWidth() {
    std::lock_guard<RecursiveMutex> lock(gameLock);
    switch (WIDTH) {
        case 7:
            return storeSmallBox<7>(reduceSmallBox<7>(loadSmallBox<7>(blocks.data()).cells));
        case 8:
            return storeSmallBox<8>(reduceSmallBox<8>(loadSmallBox<8>(blocks.data()).cells));
        case 9:
            return storeSmallBox<9>(reduceSmallBox<9>(loadSmallBox<9>(blocks.data()).cells));
        case 10:
            return storeSmallBox<10>(reduceSmallBox<10>(loadSmallBox<10>(blocks.data()).cells));
        case 11:
            return storeSmallBox<11>(reduceSmallBox<11>(loadSmallBox<11>(blocks.data()).cells));
        default:
            return storeSmallBox<BUILTWIDTH>(
                reduceSmallBox<BUILTWIDTH>(loadSmallBox<BUILTWIDTH>(blocks.data()).cells));
    }
}
void ContourStakka::rotateInGeneral(bool direction) { rotateIn<false>(direction); }

void ContourStakka::steerOneByOne(int rot, int mov) {
    PlacementMoves::steerByCalls(*this, rot, mov);
}

bool ContourStakka::dropInGeneral() {
    std::lock_guard<RecursiveMutex> lock(gameLock);
    if (refusesMoves) return false;
    const int h = HEIGHT;
    if (blockPosY > h) {
        reportLostPosition("along the y axis : Y Pos : ", blockPosY);
        return true;
    }
    // DOWN at row position p is blocked by box column c (lowest cell in box row bottom - 1) when
    // cell (p - m + bottom, x) is filled; so column c stops the piece at the first filled cell at
    // or below row blockPosY - m + bottom, and the floor stops it at HEIGHT.
    const Extents extents = fallingExtents();
    const int m = MAXBLOCKSIZE;
    const int w = WIDTH;
    int landing = h;
#pragma GCC unroll 4
    for (int c = 0; c < m; ++c) {
        const int bottom = extents.bottom(c);
        const int x = blockPosX + c;
        if (bottom <= 0 || x < 0 || x >= w) continue;
        for (int y = std::max(blockPosY - m + bottom, 0); y < h && y + m - bottom < landing; ++y) {
            if (blocks[static_cast<std::size_t>(y * w + x)]) {
                landing = y + m - bottom;
                break;
            }
        }
    }
    blockPosY = landing;
    combine();
    return true;
}

void ContourStakka::combineInGeneral() {
    std::lock_guard<RecursiveMutex> lock(gameLock);
    const Tetromino& piece = fallingPiece();
    const int w = WIDTH;
    const int m = MAXBLOCKSIZE;
    previousCells = cellBits(blocks.data());
#pragma GCC unroll 4
    for (int r = 0; r < m; ++r) {
        const int y = blockPosY - m + r;
#pragma GCC unroll 4
        for (int c = 0; c < m; ++c) {
            const int x = blockPosX + c;
            if (piece.tetArray[static_cast<std::size_t>(r * m + c)] && onBoardIn<false>(y, x))
                blocks[static_cast<std::size_t>(y * w + x)] = true;
        }
    }
    reduce();
    if (!conceptual) nextPiece();
}

void ContourStakka::dropRowsAbove(int last) {
    // Rows 0 to last - 1 move down by one row, row 0 empties; row last is overwritten.
    const int w = WIDTH;
    bool* cells = blocks.data();
    std::memmove(cells + w, cells, static_cast<std::size_t>(last * w));
    std::fill_n(cells, w, false);
}

void ContourStakka::reduceInGeneral() {
    std::lock_guard<RecursiveMutex> lock(gameLock);
    reward = 0;
    const int h = HEIGHT;
    const std::uint64_t fullRow = (std::uint64_t{1} << WIDTH) - 1;
#pragma GCC unroll 4
    for (int y = 0; y < h; ++y) {
        if (rowBits(y) == fullRow) dropRowsAbove(y);
    }
    countLanding();
    // Dropping the bottom row lowers a stack that stands above the limit by exactly one row, so
    // the height is measured once.
    for (int height = getResultingHeight(); height > HEIGHTLIMIT; --height) {
        reward -= ROWPENALTY;
        ++score;
        dropRowsAbove(h - 1);
    }
}

void ContourStakka::restartStakka() {
    std::fill(blocks.begin(), blocks.end(), false);
    keptCells = 0;
    nextPiece();
    deceased = false;
    refusesMoves = false;
    score = 0;
}

void ContourStakka::nextPiece() {
    std::lock_guard<RecursiveMutex> lock(gameLock);
    blockPosY = 0;
    blockPosX = 0;
    fall(nextTetromino);
    nextTetromino = &theSource.newBlock();
}

std::vector<int> ContourStakka::getHeightWell() const {
    std::vector<int> heights(static_cast<std::size_t>(WIDTH), 0);
    for (int x = 0; x < WIDTH; ++x) {
        int y = 0;
        while (y < HEIGHT && !cell(y, x)) ++y;
        heights[static_cast<std::size_t>(x)] = HEIGHT - y;
    }
    return heights;
}

int ContourStakka::getNoCoveredHoles() const { return measureBoard(blocks.data()).coveredHoles; }

std::uint64_t ContourStakka::cellBits(const bool* cells) const {
    static_assert(MAXFULLWIDTH * 4 <= 64, "a board must fit in 64 bits");
    std::uint64_t bits = 0;
    for (int y = 0; y < HEIGHT; ++y) bits |= rowBits(cells, y) << (y * WIDTH);
    return bits;
}

ContourStakka::BoardMeasures ContourStakka::measureBoard(const bool* cells) const {
    return measureBoard(cellBits(cells));
}

ContourStakka::BoardMeasures ContourStakka::measureBoard(std::uint64_t cells) const {
    // Row by row from the top: a column is covered once a filled cell of it has been seen, and
    // every empty cell of a covered column counts.
    BoardMeasures measures;
    std::uint64_t covered = 0;
    const std::uint64_t rowMask = (std::uint64_t{1} << WIDTH) - 1;
    for (int y = 0; y < HEIGHT; ++y) {
        const std::uint64_t row = (cells >> (y * WIDTH)) & rowMask;
        for (std::uint64_t holes = covered & ~row; holes != 0; holes &= holes - 1)
            ++measures.coveredHoles;
        if (covered == 0 && row != 0) measures.height = HEIGHT - y;
        covered |= row;
    }
    return measures;
}

int ContourStakka::getNoNewCoveredHoles() const {
    return getNoCoveredHoles() - measureBoard(previousCells).coveredHoles;
}

int ContourStakka::getChangeHeight() const {
    return getResultingHeight() - measureBoard(previousCells).height;
}

std::vector<bool> ContourStakka::getCoveredHoles() const {
    std::vector<bool> holes(static_cast<std::size_t>(WIDTH), false);
    for (int x = 0; x < WIDTH; ++x) {
        bool covered = false;
        for (int y = 0; y < HEIGHT && !holes[static_cast<std::size_t>(x)]; ++y) {
            if (cell(y, x))
                covered = true;
            else if (covered)
                holes[static_cast<std::size_t>(x)] = true;
        }
    }
    return holes;
}

void ContourStakka::printBlocks() const {
    std::string text = "Printing Blocks\n";
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) text += cell(y, x) ? '1' : '0';
        text += '\n';
    }
    text += '\n';
    std::cout << text;
}

void ContourStakka::printTetromino() const {
    const int rows = std::min(MAXBLOCKSIZE, HEIGHT);
    const int columns = std::min(MAXBLOCKSIZE, WIDTH);
    std::string text;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) text += cell(y, x) ? '1' : '0';
        text += '\n';
    }
    std::cout << text;
}

}  // namespace stakka

// The game engine. The board is a flat span of WIDTH x HEIGHT cells, cell (y, x) at y * WIDTH + x,
// row 0 at the top; the piece box of side M covers board rows blockPosY - M to blockPosY - 1 and
// columns blockPosX to blockPosX + M - 1. Box rows above the well are never tested and are lost on
// landing; no cell outside the board is ever read or written.
#include "stakka/game/ContourStakka.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

#include "stakka/pieces/TwoSource.h"
#include "stakka/platform/NumberText.h"

namespace stakka {

namespace {

// Called in the argument list of the delegating constructor, so a null set throws before any
// member reads from it.
TetrominoSet& requireSet(const std::unique_ptr<TetrominoSet>& set) {
    if (!set) throw std::invalid_argument("a real game needs a piece set");
    return *set;
}

}  // namespace

ContourStakka::ContourStakka() : ContourStakka(std::make_unique<TwoSource>()) {}

// The delegate takes the pointer as an rvalue reference, so std::move moves nothing yet and
// requireSet can still read it, whichever argument is evaluated first.
ContourStakka::ContourStakka(std::unique_ptr<TetrominoSet> set)
    : ContourStakka(requireSet(set), std::move(set), FULLWIDTH, false) {}

// Ownership stays with the caller: the null pointer leaves ownedSource empty, while theSource
// refers to the set passed in.
ContourStakka::ContourStakka(TetrominoSet& set, bool full)
    : ContourStakka(set, nullptr, full ? FULLWIDTH : CONCEPTUALWIDTH, true) {}

// Each extents slot holds one width and three runs of MAXBLOCKSIZE values, so a box side of 4
// gives a stride of 13. There is one slot for each type and rotation, plus a last one for pieces
// outside that table.
ContourStakka::ContourStakka(TetrominoSet& set, std::unique_ptr<TetrominoSet>&& owned, int width,
                             bool conceptualGame)
    : WIDTH(width),
      MAXBLOCKSIZE(set.getMaxBlockSize()),
      ownedSource(std::move(owned)),
      theSource(set),
      conceptual(conceptualGame),
      previousBoard(std::make_unique<bool[]>(static_cast<std::size_t>(WIDTH) * HEIGHT)),
      extentsStride(1 + 3 * static_cast<std::size_t>(std::max(MAXBLOCKSIZE, 0))),
      extentsOwner(static_cast<std::size_t>(set.NUMTETROMINOS * set.MAXROTATIONS) + 1, nullptr),
      extentsValues(extentsOwner.size() * extentsStride, 0) {
    // A conceptual game gets no board of its own and draws no piece here, so both must be supplied
    // before it can move anything.
    if (conceptual) return;
    ownedBoard = std::make_unique<bool[]>(static_cast<std::size_t>(WIDTH) * HEIGHT);
    blocks = std::span<bool>(ownedBoard.get(), static_cast<std::size_t>(WIDTH) * HEIGHT);
    // nextPiece makes the waiting piece fall and then draws another, so one must be waiting first.
    // Starting a real game therefore takes two pieces from the set.
    nextTetromino = &theSource.newBlock();
    nextPiece();
}

// Fills the piece's slot and marks its owner. With m = 4 the layout is width at 0, left at 1 to 4,
// right at 5 to 8 and bottom at 9 to 12. With 7 types, type 3 in rotation 2 goes to slot 2 * 7 + 3
// = 17.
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
    }
    // The last slot serves every piece from outside the table and so never counts as known.
    extentsOwner[slot] = inTable ? &piece : nullptr;
    return Extents(values, m);
}

namespace {

// A position that has already left the well; kept out of line, off the path of every move.
[[gnu::cold, gnu::noinline]] void reportLostPosition(const char* where, int position) {
    std::cout << "I cant constrain it, things have already gone pear shaped " << where
              << numberText(position) << '\n';
}

}  // namespace

// Returns true only for DOWN, when the piece has landed or already lies below the floor; a
// sideways move gives false whether it succeeds or is blocked. The lock must be recursive, because
// landing calls combine, which takes it again.
bool ContourStakka::move(int code) {
    std::lock_guard<RecursiveMutex> lock(gameLock);
    // A conceptual game plays on even after reduce has set deceased.
    if (deceased && !conceptual) return false;
    const int m = MAXBLOCKSIZE;
    switch (code) {
        case LEFT: {
            if (blockPosX < 0) reportLostPosition("on the left hand side : X Pos : ", blockPosX);
            if (blockPosX == 0) return false;
            const Extents extents = fallingExtents();
            for (int r = 0; r < m; ++r) {
                const int y = blockPosY - m + r;
                if (y < 0) continue;
                const int left = extents.left(r);
                // Left extents count from 1, with 0 for an empty box row. At blockPosX 3 a left of
                // 1 means the cell in column 3, so column 3 + 1 - 2 = 2 is tested.
                if (left > 0 && filledOnBoard(y, blockPosX + left - 2)) return false;
            }
            --blockPosX;
            return false;
        }
        case RIGHT: {
            if (blockPosX > WIDTH)
                reportLostPosition("on the right hand side : X Pos : ", blockPosX);
            const Extents extents = fallingExtents();
            // The wall test uses the piece's width, not the box side: in a well 10 wide, a piece
            // of width 3 stops at blockPosX 7.
            if (blockPosX + extents.width() == WIDTH) return false;
            for (int r = 0; r < m; ++r) {
                const int y = blockPosY - m + r;
                if (y < 0) continue;
                const int right = extents.right(r);
                // Right extents also count from 1, so the value itself is the offset of the
                // neighbouring column: at blockPosX 3 a right of 2 means the cell in column 4, and
                // column 5 is tested.
                if (right > 0 && filledOnBoard(y, blockPosX + right)) return false;
            }
            ++blockPosX;
            return false;
        }
        case DOWN: {
            if (blockPosY > HEIGHT) {
                reportLostPosition("along the y axis : Y Pos : ", blockPosY);
                return true;
            }
            const Extents extents = fallingExtents();
            bool blocked = blockPosY == HEIGHT;
            for (int c = 0; c < m && !blocked; ++c) {
                const int bottom = extents.bottom(c);
                // Tests the cell just under the column's lowest one. With m = 4, blockPosY 10 and
                // bottom 4, that lowest cell is in row 9 and row 10 is tested.
                if (bottom > 0) blocked = filledOnBoard(blockPosY - m + bottom, blockPosX + c);
            }
            if (!blocked) {
                ++blockPosY;
                return false;
            }
            // In a real game this also replaces the falling piece and resets its position, so the
            // extents read above no longer apply afterwards.
            combine();
            return true;
        }
        default:
            return false;
    }
}

// Lands the piece where repeated DOWN moves would, but finds the row in one search and moves once.
bool ContourStakka::drop() {
    std::lock_guard<RecursiveMutex> lock(gameLock);
    if (deceased && !conceptual) return false;
    if (blockPosY > HEIGHT) {
        reportLostPosition("along the y axis : Y Pos : ", blockPosY);
        return true;
    }
    // DOWN at row position p is blocked by box column c (lowest cell in box row bottom - 1) when
    // cell (p - m + bottom, x) is filled; so column c stops the piece at the first filled cell at
    // or below row blockPosY - m + bottom, and the floor stops it at HEIGHT.
    const Extents extents = fallingExtents();
    const int m = MAXBLOCKSIZE;
    // Starts at the floor and is only ever lowered; the inner loop ends once a column can no
    // longer beat it. With m = 4 and bottom 2, a filled cell in row 15 gives 15 + 4 - 2 = 17,
    // which puts the piece's cell in row 14.
    int landing = HEIGHT;
    for (int c = 0; c < m; ++c) {
        const int bottom = extents.bottom(c);
        const int x = blockPosX + c;
        if (bottom <= 0 || x < 0 || x >= WIDTH) continue;
        for (int y = std::max(blockPosY - m + bottom, 0); y < HEIGHT && y + m - bottom < landing;
             ++y) {
            if (cell(y, x)) {
                landing = y + m - bottom;
                break;
            }
        }
    }
    blockPosY = landing;
    combine();
    return true;
}

// The turned piece is tried at the same position only; if it crosses the right wall or meets a
// filled cell, nothing changes. The left wall and floor need no test, as the box itself does not
// move.
void ContourStakka::rotate(bool direction) {
    std::lock_guard<RecursiveMutex> lock(gameLock);
    if (deceased && !conceptual) return;
    const Tetromino& turned = theSource.clockwise(fallingPiece(), direction);
    if (blockPosX + extentsOf(turned).width() > WIDTH) return;
    const int m = MAXBLOCKSIZE;
    for (int r = 0; r < m; ++r) {
        const int y = blockPosY - m + r;
        if (y < 0) continue;
        for (int c = 0; c < m; ++c)
            if (turned.tetArray[static_cast<std::size_t>(r * m + c)] &&
                filledOnBoard(y, blockPosX + c))
                return;
    }
    fall(&turned);
}

void ContourStakka::combine() {
    std::lock_guard<RecursiveMutex> lock(gameLock);
    const Tetromino& piece = fallingPiece();
    // Must come before the piece is written: getNoNewCoveredHoles and getChangeHeight compare the
    // board with this copy.
    std::copy(blocks.begin(), blocks.end(), previousBoard.get());
    const int m = MAXBLOCKSIZE;
    for (int r = 0; r < m; ++r) {
        const int y = blockPosY - m + r;
        for (int c = 0; c < m; ++c) {
            const int x = blockPosX + c;
            if (piece.tetArray[static_cast<std::size_t>(r * m + c)] && onBoard(y, x))
                blocks[static_cast<std::size_t>(y * WIDTH + x)] = true;
        }
    }
    reduce();
    // A conceptual game keeps its piece and landing position, leaving the next placement to its
    // caller. A real game draws a piece even if reduce has just ended it.
    if (!conceptual) nextPiece();
}

void ContourStakka::dropRowsAbove(int last) {
    const auto begin = blocks.begin();
    // The ranges overlap and the target lies later, so the copy must run backwards or rows would
    // be overwritten before being read. With last = 3 and width 10, cells 0 to 29 move to 10 to
    // 39; with last = 0 only the clearing below has effect.
    std::copy_backward(begin, begin + last * WIDTH, begin + (last + 1) * WIDTH);
    std::fill(begin, begin + WIDTH, false);
}

// Full rows are removed without touching reward or score. Only rows above HEIGHTLIMIT count: two
// too many lower reward by twice ROWPENALTY and raise score by 2.
void ContourStakka::reduce() {
    std::lock_guard<RecursiveMutex> lock(gameLock);
    reward = 0;
    // One bit per column, so width 10 gives 1023. WIDTH must stay below 64 for the shift to be
    // defined.
    const std::uint64_t fullRow = (std::uint64_t{1} << WIDTH) - 1;
    // Going from the top is what makes one pass enough: a removal shifts only rows already found
    // not full, and leaves the rows below in place.
    for (int y = 0; y < HEIGHT; ++y) {
        if (rowBits(y) == fullRow) dropRowsAbove(y);
    }
    ++blockCount;
    if (blockCount == TETROMINOLIMIT) {
        deceased = true;
        blockCount = 0;
    }
    // Dropping the bottom row lowers a stack that stands above the limit by exactly one row, so
    // the height is measured once.
    for (int height = getResultingHeight(); height > HEIGHTLIMIT; --height) {
        reward -= ROWPENALTY;
        ++score;
        dropRowsAbove(HEIGHT - 1);
    }
}

// The span views the live board, so writes through it change the game. The lock is released on
// return and does not cover later use of the span.
std::span<bool> ContourStakka::getBlocks() {
    std::lock_guard<RecursiveMutex> lock(gameLock);
    return blocks;
}

void ContourStakka::restartStakka() {
    std::fill(blocks.begin(), blocks.end(), false);
    // The piece left waiting by the previous game becomes the first to fall in the new one.
    nextPiece();
    deceased = false;
    score = 0;
}

void ContourStakka::nextPiece() {
    std::lock_guard<RecursiveMutex> lock(gameLock);
    // At row position 0 the whole box lies above the well; DOWN moves bring it in.
    blockPosY = 0;
    blockPosX = 0;
    fall(nextTetromino);
    nextTetromino = &theSource.newBlock();
}

void ContourStakka::setCurrentTetromino(const Tetromino* piece) {
    if (piece == nullptr) std::cout << "Pointer passed to virtual is null\n";
    assert((piece == nullptr || piece->side() == MAXBLOCKSIZE) && "piece of another box size");
    fall(piece);
}

// Sets the piece and its extents together so that moves never test with another piece's shape. A
// null piece leaves the old extents in place.
void ContourStakka::fall(const Tetromino* piece) {
    currentTetromino = piece;
    if (piece != nullptr) currentExtents = extentsOf(*piece);
}

// Height is taken from the topmost filled cell, holes below included: in a well 20 high, a first
// filled cell in row 17 gives 3, and an empty column gives 0.
std::vector<int> ContourStakka::getHeightWell() const {
    std::vector<int> heights(static_cast<std::size_t>(WIDTH), 0);
    for (int x = 0; x < WIDTH; ++x) {
        int y = 0;
        while (y < HEIGHT && !cell(y, x)) ++y;
        heights[static_cast<std::size_t>(x)] = HEIGHT - y;
    }
    return heights;
}

int ContourStakka::getResultingHeight() const {
    for (int y = 0; y < HEIGHT; ++y)
        if (rowBits(y) != 0) return HEIGHT - y;
    return 0;
}

int ContourStakka::getNoCoveredHoles() const { return measureBoard(blocks.data()).coveredHoles; }

ContourStakka::BoardMeasures ContourStakka::measureBoard(const bool* cells) const {
    // Row by row from the top: a column is covered once a filled cell of it has been seen, and
    // every empty cell of a covered column counts.
    BoardMeasures measures;
    std::uint64_t covered = 0;
    for (int y = 0; y < HEIGHT; ++y) {
        const std::uint64_t row = rowBits(cells, y);
        // Each pass clears the lowest set bit, so it runs once per hole. With covered 101 and row
        // 001, holes is 100 and one is counted.
        for (std::uint64_t holes = covered & ~row; holes != 0; holes &= holes - 1)
            ++measures.coveredHoles;
        // Covered is still 0 only down to the first row with a filled cell, so the height is set
        // once. This test must precede the update of covered.
        if (covered == 0 && row != 0) measures.height = HEIGHT - y;
        covered |= row;
    }
    return measures;
}

// Negative when the landing opened up or removed more holes than it made, since the current board
// is measured after reduce.
int ContourStakka::getNoNewCoveredHoles() const {
    return getNoCoveredHoles() - measureBoard(previousBoard.get()).coveredHoles;
}

int ContourStakka::getChangeHeight() const {
    return getResultingHeight() - measureBoard(previousBoard.get()).height;
}

// Flags each column with at least one covered hole and stops at its first, whereas measureBoard
// counts them all.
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

// Shows landed cells only: the falling piece is not on the board until combine writes it.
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

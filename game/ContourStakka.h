// The game engine: a well of WIDTH x HEIGHT cells, a falling and a waiting piece, the landing with
// row clearing and the height limit, and the board features. One class plays two roles: the real
// game, which owns its piece set and board, and a simulation game, which borrows the real game's
// piece set and works on boards that the player lends it (setBlocks).
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "stakka/game/StakkaGame.h"
#include "stakka/pieces/TetrominoSet.h"
#include "stakka/platform/RecursiveMutex.h"

namespace stakka {

class ContourStakka final : public StakkaGame {
  public:
    static constexpr int FULLWIDTH = 6;        // width of the real well unless one is given
    static constexpr int CONCEPTUALWIDTH = 6;  // width of a simulation game built with full false
    static constexpr int MINFULLWIDTH = 6;     // narrowest real well a game may be built with
    static constexpr int MAXFULLWIDTH = 10;    // widest real well a game may be built with
    static constexpr int TETROMINOLIMIT = 10000;  // landings in one game
    static constexpr int HEIGHTLIMIT = 2;         // rows the stack may stand after a landing
    static constexpr int ROWPENALTY = 100;  // reward lost for every row the height limit removes
    static constexpr bool HEIGHTLIMITED = true;  // the height limit always applies
    static_assert(MAXFULLWIDTH <= 64 && CONCEPTUALWIDTH <= 64, "a board row must fit in 64 bits");

    // The real game over a new small-piece set: an empty width x HEIGHT board, the first falling
    // piece at the spawn position and a waiting piece, both drawn from the set. A width outside
    // MINFULLWIDTH to MAXFULLWIDTH throws std::invalid_argument naming the range.
    ContourStakka();
    explicit ContourStakka(int width);
    // The real game over the given piece set, which the game owns from now on, width columns wide.
    // A null set or a width outside MINFULLWIDTH to MAXFULLWIDTH throws std::invalid_argument.
    explicit ContourStakka(std::unique_ptr<TetrominoSet> set, int width = FULLWIDTH);
    // A simulation game over a borrowed piece set, fullWidth columns wide (the real well's width)
    // when full is true and CONCEPTUALWIDTH otherwise. It has no board and no piece until
    // setBlocks and setCurrentTetromino. The piece set must outlive the game. With full true, a fullWidth
    // outside MINFULLWIDTH to MAXFULLWIDTH throws std::invalid_argument.
    ContourStakka(TetrominoSet& set, bool full, int fullWidth = FULLWIDTH);

    TetrominoSet& getSource() override { return theSource; }
    bool isConceptual() const override { return conceptual; }
    int getWidth() const override { return WIDTH; }
    int getHeight() const override { return HEIGHT; }
    // Cells outside the board are never read: a LEFT or RIGHT whose tested cell lies outside the
    // columns treats it as empty, so a box already reaching past a wall moves on; DOWN treats such
    // cells alike, and the landing drops piece cells outside the board. A DOWN with the box below
    // the floor prints its line and returns true without landing.
    [[gnu::always_inline]] bool move(int code) override {
        return builtShape ? moveIn<true>(code) : moveInGeneral(code);
    }
    // Lands the falling piece in one call, exactly as DOWN repeated until the call that lands it
    // would: the landing row is found from the contents of the piece's columns, then the piece
    // lands there, with the same board, reward, score, counter and printed line. Returns true,
    // or false without a move on a finished real game (where DOWN would never land). Holds the
    // game's lock.
    [[gnu::always_inline]] bool drop() { return builtShape ? dropIn<true>() : dropInGeneral(); }
    int getReward() const override { return reward; }
    int getMaxBlockSize() const override { return MAXBLOCKSIZE; }
    const Tetromino* getCurrentTetromino() const override { return currentTetromino; }
    const Tetromino* getNextTetromino() const override { return nextTetromino; }
    int getXPos() const override { return blockPosX; }
    int getYPos() const override { return blockPosY; }
    int getScore() const override { return score; }
    bool isDead() const override { return deceased; }
    std::span<bool> getBlocks() override {
        std::lock_guard<RecursiveMutex> lock(gameLock);
        return blocks;
    }
    void restartStakka() override;
    void nextPiece() override;
    [[gnu::always_inline]] void rotate(bool direction) override {
        if (builtShape) {
            rotateIn<true>(direction);
        } else {
            rotateInGeneral(direction);
        }
    }
    // Merges the falling piece into the board (cells above the well are lost), then reduces and,
    // in the real game, brings in the next piece. Holds the game's lock.
    [[gnu::always_inline]] virtual void combine() {
        if (builtShape) {
            combineIn<true>();
        } else {
            combineInGeneral();
        }
    }
    // Clears full rows, counts the landing (game over at TETROMINOLIMIT, the counter back to 0)
    // and applies the height limit, which sets the reward and the score. Holds the game's lock.
    [[gnu::always_inline]] virtual void reduce() {
        if (builtShape) {
            reduceIn<true>();
        } else {
            reduceInGeneral();
        }
    }
    std::vector<int> getHeightWell() const override;
    int getNoTetrominos() const override { return theSource.getNoTetrominos(); }
    // Empty cells with a filled cell somewhere above them in the same column.
    virtual int getNoCoveredHoles() const;
    int getNoNewCoveredHoles() const override;
    // Change of the stack height over the most recent landing (may be negative).
    virtual int getChangeHeight() const;
    std::vector<bool> getCoveredHoles() const override;
    int getResultingHeight() const override {
        return builtShape ? resultingHeightIn<true>() : resultingHeightIn<false>();
    }
    void printBlocks() const override;
    // Prints the top-left MAXBLOCKSIZE x MAXBLOCKSIZE cells of the board (not of the piece),
    // clipped to the board when the box is larger than the well.
    virtual void printTetromino() const;
    void setBlocks(std::span<bool> board) override {
        assert(board.size() == static_cast<std::size_t>(WIDTH) * HEIGHT && "board of another size");
        blocks = board;
    }
    void setCurrentTetromino(const Tetromino* piece) override {
        if (piece == nullptr) reportNullPiece();
        assert((piece == nullptr || piece->side() == MAXBLOCKSIZE) && "piece of another box size");
        fall(piece);
    }
    void resetYPos() override { blockPosY = 0; }
    void resetXPos() override { blockPosX = 0; }
    RecursiveMutex& getLock() override { return gameLock; }

    // Landings counted since the counter last returned to 0.
    int getBlockCount() const { return blockCount; }

    const int WIDTH;         // columns of this game's well
    const int HEIGHT = 4;    // rows, including those through which the piece falls
    const int MAXBLOCKSIZE;  // side of the piece box, from the piece set

  private:
    // owned is taken by reference so that set, which may refer to *owned, is bound before the move.
    ContourStakka(TetrominoSet& set, std::unique_ptr<TetrominoSet>&& owned, int width,
                  bool conceptualGame);

    // The motions, the landing and the row clearing are written once, over the sizes below. For
    // the built shape, a 2 x 2 piece box in a 6 x 4 well, the sizes are compile-time constants
    // (Built = true), so that every loop unrolls and every index folds; any other shape runs the
    // same code over its own sizes (Built = false), out of line.
    static constexpr int BUILT_BOX = 2;
    static constexpr int BUILT_WIDTH = 6;
    static constexpr int BUILT_HEIGHT = 4;
    template <bool Built>
    int boxSide() const {
        return Built ? BUILT_BOX : MAXBLOCKSIZE;
    }
    template <bool Built>
    int columns() const {
        return Built ? BUILT_WIDTH : WIDTH;
    }
    template <bool Built>
    int rows() const {
        return Built ? BUILT_HEIGHT : HEIGHT;
    }
    template <bool Built>
    [[gnu::always_inline]] inline bool moveIn(int code);
    template <bool Built>
    [[gnu::always_inline]] inline bool dropIn();
    template <bool Built>
    [[gnu::always_inline]] inline void rotateIn(bool direction);
    template <bool Built>
    [[gnu::always_inline]] inline void combineIn();
    template <bool Built>
    [[gnu::always_inline]] inline void reduceIn();
    template <bool Built>
    int resultingHeightIn() const;
    template <bool Built>
    void dropRowsAboveIn(int last);
    // Counts a landing: game over at TETROMINOLIMIT, and the counter back to 0.
    void countLanding() {
        ++blockCount;
        if (blockCount == TETROMINOLIMIT) {
            deceased = true;
            blockCount = 0;
        }
    }
    bool moveInGeneral(int code);
    bool dropInGeneral();
    void rotateInGeneral(bool direction);
    void combineInGeneral();
    void reduceInGeneral();
    // A position that has already left the well, and a null piece: kept out of line.
    [[gnu::cold]] static void reportLostPosition(const char* where, int position);
    [[gnu::cold]] static void reportNullPiece();

    bool cell(int y, int x) const {
        assert(onBoard(y, x) && blocks.size() == static_cast<std::size_t>(WIDTH) * HEIGHT);
        return blocks[static_cast<std::size_t>(y * WIDTH + x)];
    }
    bool onBoard(int y, int x) const { return y >= 0 && y < HEIGHT && x >= 0 && x < WIDTH; }
    template <bool Built>
    bool onBoardIn(int y, int x) const {
        return y >= 0 && y < rows<Built>() && x >= 0 && x < columns<Built>();
    }
    // Is the on-board cell (y, x) filled? Cells outside the board count as empty.
    template <bool Built>
    bool filledOnBoard(int y, int x) const {
        return onBoardIn<Built>(y, x) && blocks[static_cast<std::size_t>(y * columns<Built>() + x)];
    }
    // The covered holes and the stack height of a board of this game's size, from one pass over
    // its rows.
    struct BoardMeasures {
        int coveredHoles = 0;
        int height = 0;
    };
    BoardMeasures measureBoard(const bool* cells) const;
    // The falling piece, which every motion needs; asserts that there is one and a board.
    const Tetromino& fallingPiece() const {
        assert(currentTetromino != nullptr && "the game has no falling piece");
        assert(blocks.size() == static_cast<std::size_t>(WIDTH) * HEIGHT &&
               "the game has no board");
        return *currentTetromino;
    }

    // A piece's extents as the piece set reports them: its width and, per box row, the 1-based
    // columns of its leftmost and rightmost cells and, per box column, the 1-based row of its
    // lowest cell. Pieces never change, so each piece's extents are asked for once and kept.
    class Extents {
      public:
        Extents(const std::int16_t* cells, int boxSide) : values(cells), side(boxSide) {}
        int width() const { return values[0]; }
        int left(int row) const { return values[1 + row]; }
        int right(int row) const { return values[1 + side + row]; }
        int bottom(int column) const { return values[1 + 2 * side + column]; }

      private:
        const std::int16_t* values;
        int side;
    };
    Extents extentsOf(const Tetromino& piece) {
        const auto slot =
            static_cast<std::size_t>(piece.tetRot * theSource.NUMTETROMINOS + piece.tetType);
        if (slot < extentsOwner.size() - 1 && extentsOwner[slot] == &piece)
            return Extents(extentsValues.data() + slot * extentsStride, MAXBLOCKSIZE);
        return measureExtents(piece);
    }
    Extents measureExtents(const Tetromino& piece);
    // Makes the piece the falling piece together with its extents.
    void fall(const Tetromino* piece) {
        currentTetromino = piece;
        if (piece != nullptr) currentExtents = extentsOf(*piece);
    }
    Extents fallingExtents() const {
        (void)fallingPiece();
        return currentExtents;
    }

    // The filled cells of row y as bits, column x at bit x. Every width a game can have is known
    // here, so the loop has a fixed length and unrolls into byte loads: the board is written a
    // cell at a time, and a wider load just after such writes would stall.
    std::uint64_t rowBits(int y) const { return rowBits(blocks.data(), y); }
    std::uint64_t rowBits(const bool* cells, int y) const {
        const bool* row = cells + static_cast<std::ptrdiff_t>(y * WIDTH);
        return WIDTH == BUILT_WIDTH ? bitsOf<BUILT_WIDTH>(row) : widerRowBits(row);
    }
    // A row of eight or more cells in words: its first eight cells (bytes of 0 or 1) gather into
    // eight bits by one multiplication, the others one by one. A word never reaches past the row.
    std::uint64_t widerRowBits(const bool* row) const {
        static_assert(MAXFULLWIDTH <= 16, "a wider row is one word and at most eight cells");
        if (WIDTH < 8) return bitsOf<7>(row);
        std::uint64_t word;
        std::memcpy(&word, row, sizeof word);
        std::uint64_t bits = (word * 0x0102040810204080ULL) >> 56;
        for (int x = 8; x < WIDTH; ++x) bits |= static_cast<std::uint64_t>(row[x]) << x;
        return bits;
    }
    template <bool Built>
    std::uint64_t rowBitsIn(int y) const {
        if constexpr (Built) {
            return bitsOf<BUILT_WIDTH>(blocks.data() +
                                       static_cast<std::ptrdiff_t>(y * BUILT_WIDTH));
        } else {
            return rowBits(y);
        }
    }
    template <int Width>
    static std::uint64_t bitsOf(const bool* row) {
        std::uint64_t bits = 0;
#pragma GCC unroll 8
        for (int x = 0; x < Width; ++x) bits |= static_cast<std::uint64_t>(row[x]) << x;
        return bits;
    }

    std::unique_ptr<TetrominoSet> ownedSource;  // the real game's own set; empty in a simulation
    TetrominoSet& theSource;
    std::unique_ptr<bool[]> ownedBoard;  // the real game's board storage, never replaced
    std::span<bool> blocks;              // the board in use: owned or adopted
    const Tetromino* currentTetromino = nullptr;
    Extents currentExtents{nullptr, 0};  // extents of currentTetromino, when there is one
    const Tetromino* nextTetromino = nullptr;
    int blockPosY = 0;  // board row just below the bottom row of the piece box
    int blockPosX = 0;  // board column of the left column of the piece box
    int reward = 0;
    int score = 0;
    int blockCount = 0;
    bool deceased = false;
    const bool conceptual;
    // The board just before the most recent landing (empty before the first), from which the
    // covered holes and the height before it are measured when they are asked for.
    std::unique_ptr<bool[]> previousBoard;
    mutable RecursiveMutex gameLock;

    // One slot of extents per (rotation, type) of the piece set, filled on first use, plus a
    // last slot for a piece from outside the table, which is measured every time it falls (only
    // the falling piece can be such a piece: every turn yields a piece of the table).
    const std::size_t extentsStride;
    std::vector<const Tetromino*> extentsOwner;
    std::vector<std::int16_t> extentsValues;
    const bool builtShape;  // MAXBLOCKSIZE, WIDTH and HEIGHT are those of the built shape
    // The built board as bits (cell i at bit i), handed by combine to the reduce it calls and
    // taken by that reduce; empty otherwise. Guarded by gameLock.
    std::optional<std::uint32_t> mergedCells;
};

// ---------------------------------------------------------------------------------------------
// The hot operations, here so that a caller holding the engine type can inline them.

template <bool Built>
bool ContourStakka::moveIn(int code) {
    std::lock_guard<RecursiveMutex> lock(gameLock);
    if (deceased && !conceptual) return false;
    const int m = boxSide<Built>();
    switch (code) {
        case LEFT: {
            if (blockPosX < 0) reportLostPosition("on the left hand side : X Pos : ", blockPosX);
            if (blockPosX == 0) return false;
            const Extents extents = fallingExtents();
#pragma GCC unroll 4
            for (int r = 0; r < m; ++r) {
                const int y = blockPosY - m + r;
                if (y < 0) continue;
                const int left = extents.left(r);
                if (left > 0 && filledOnBoard<Built>(y, blockPosX + left - 2)) return false;
            }
            --blockPosX;
            return false;
        }
        case RIGHT: {
            if (blockPosX > columns<Built>())
                reportLostPosition("on the right hand side : X Pos : ", blockPosX);
            const Extents extents = fallingExtents();
            if (blockPosX + extents.width() == columns<Built>()) return false;
#pragma GCC unroll 4
            for (int r = 0; r < m; ++r) {
                const int y = blockPosY - m + r;
                if (y < 0) continue;
                const int right = extents.right(r);
                if (right > 0 && filledOnBoard<Built>(y, blockPosX + right)) return false;
            }
            ++blockPosX;
            return false;
        }
        case DOWN: {
            if (blockPosY > rows<Built>()) {
                reportLostPosition("along the y axis : Y Pos : ", blockPosY);
                return true;
            }
            const Extents extents = fallingExtents();
            bool blocked = blockPosY == rows<Built>();
            for (int c = 0; c < m && !blocked; ++c) {
                const int bottom = extents.bottom(c);
                if (bottom > 0)
                    blocked = filledOnBoard<Built>(blockPosY - m + bottom, blockPosX + c);
            }
            if (!blocked) {
                ++blockPosY;
                return false;
            }
            combine();
            return true;
        }
        default:
            return false;
    }
}

template <bool Built>
bool ContourStakka::dropIn() {
    std::lock_guard<RecursiveMutex> lock(gameLock);
    if (deceased && !conceptual) return false;
    const int h = rows<Built>();
    if (blockPosY > h) {
        reportLostPosition("along the y axis : Y Pos : ", blockPosY);
        return true;
    }
    // DOWN at row position p is blocked by box column c (lowest cell in box row bottom - 1) when
    // cell (p - m + bottom, x) is filled; so column c stops the piece at the first filled cell at
    // or below row blockPosY - m + bottom, and the floor stops it at HEIGHT.
    const Extents extents = fallingExtents();
    const int m = boxSide<Built>();
    const int w = columns<Built>();
    int landing = h;
#pragma GCC unroll 4
    for (int c = 0; c < m; ++c) {
        const int bottom = extents.bottom(c);
        const int x = blockPosX + c;
        if (bottom <= 0 || x < 0 || x >= w) continue;
        if constexpr (Built) {
            // The column's cells as bits, row y at bit y, from row blockPosY - m + bottom down;
            // the lowest set bit is the first filled cell, and bit h stands for the floor.
            unsigned column = 1U << BUILT_HEIGHT;
#pragma GCC unroll 4
            for (int y = 0; y < BUILT_HEIGHT; ++y)
                column |= static_cast<unsigned>(blocks[static_cast<std::size_t>(y * w + x)]) << y;
            const int from = std::max(blockPosY - m + bottom, 0);
            const int first = std::countr_zero(column & (~0U << std::min(from, BUILT_HEIGHT)));
            if (first < BUILT_HEIGHT) landing = std::min(landing, first + m - bottom);
            continue;
        }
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

template <bool Built>
void ContourStakka::rotateIn(bool direction) {
    std::lock_guard<RecursiveMutex> lock(gameLock);
    if (deceased && !conceptual) return;
    const Tetromino& turned = theSource.clockwise(fallingPiece(), direction);
    const Extents turnedExtents = extentsOf(turned);
    if (blockPosX + turnedExtents.width() > columns<Built>()) return;
    const int m = boxSide<Built>();
#pragma GCC unroll 4
    for (int r = 0; r < m; ++r) {
        const int y = blockPosY - m + r;
        if (y < 0) continue;
#pragma GCC unroll 4
        for (int c = 0; c < m; ++c)
            if (turned.tetArray[static_cast<std::size_t>(r * m + c)] &&
                filledOnBoard<Built>(y, blockPosX + c))
                return;
    }
    currentTetromino = &turned;
    currentExtents = turnedExtents;
}

template <bool Built>
void ContourStakka::combineIn() {
    std::lock_guard<RecursiveMutex> lock(gameLock);
    const Tetromino& piece = fallingPiece();
    const int w = columns<Built>();
    const int m = boxSide<Built>();
    std::uint32_t cells = 0;  // the built board as bits, cell i at bit i
    if constexpr (Built) {
        // In words: the board was last written in words (a player's copy) or is read once. Each
        // word's eight cells (bytes of 0 or 1) gather into eight bits by one multiplication.
#pragma GCC unroll 3
        for (int i = 0; i < BUILT_WIDTH * BUILT_HEIGHT; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, blocks.data() + i, sizeof word);
            std::memcpy(previousBoard.get() + i, &word, sizeof word);
            cells |= static_cast<std::uint32_t>((word * 0x0102040810204080ULL) >> 56) << i;
        }
    } else {
        std::copy_n(blocks.data(), w * rows<Built>(), previousBoard.get());
    }
#pragma GCC unroll 4
    for (int r = 0; r < m; ++r) {
        const int y = blockPosY - m + r;
#pragma GCC unroll 4
        for (int c = 0; c < m; ++c) {
            const int x = blockPosX + c;
            if (piece.tetArray[static_cast<std::size_t>(r * m + c)] && onBoardIn<Built>(y, x)) {
                blocks[static_cast<std::size_t>(y * w + x)] = true;
                if constexpr (Built) cells |= std::uint32_t{1} << (y * w + x);
            }
        }
    }
    if constexpr (Built) mergedCells = cells;
    reduce();
    if (!conceptual) nextPiece();
}

template <bool Built>
void ContourStakka::dropRowsAboveIn(int last) {
    // Rows 0 to last - 1 move down by one row, row 0 empties; row last is overwritten.
    const int w = columns<Built>();
    bool* cells = blocks.data();
    if constexpr (Built) {
        for (int i = (last + 1) * w - 1; i >= w; --i) cells[i] = cells[i - w];
    } else {
        std::memmove(cells + w, cells, static_cast<std::size_t>(last * w));
    }
    std::fill_n(cells, w, false);
}

template <bool Built>
void ContourStakka::reduceIn() {
    std::lock_guard<RecursiveMutex> lock(gameLock);
    reward = 0;
    const int h = rows<Built>();
    const std::uint64_t fullRow = (std::uint64_t{1} << columns<Built>()) - 1;
    if constexpr (Built) {
        // The rows as bits: those combine has just merged, or read once. A landing seldom fills
        // a row: without a full row the same bits give the height, and only the height limit
        // moves rows.
        std::array<std::uint64_t, BUILT_HEIGHT> row{};
        bool anyFull = false;
#pragma GCC unroll 4
        for (int y = 0; y < h; ++y) {
            row[static_cast<std::size_t>(y)] =
                mergedCells ? (*mergedCells >> (y * BUILT_WIDTH)) & fullRow : rowBitsIn<true>(y);
            anyFull |= row[static_cast<std::size_t>(y)] == fullRow;
        }
        mergedCells.reset();
        if (!anyFull) {
            countLanding();
            int height = 0;
#pragma GCC unroll 4
            for (int y = h - 1; y >= 0; --y)
                if (row[static_cast<std::size_t>(y)] != 0) height = h - y;
            for (; height > HEIGHTLIMIT; --height) {
                reward -= ROWPENALTY;
                ++score;
                dropRowsAboveIn<true>(h - 1);
            }
            return;
        }
    }
#pragma GCC unroll 4
    for (int y = 0; y < h; ++y) {
        if (rowBitsIn<Built>(y) == fullRow) dropRowsAboveIn<Built>(y);
    }
    countLanding();
    // Dropping the bottom row lowers a stack that stands above the limit by exactly one row, so
    // the height is measured once.
    for (int height = getResultingHeight(); height > HEIGHTLIMIT; --height) {
        reward -= ROWPENALTY;
        ++score;
        dropRowsAboveIn<Built>(h - 1);
    }
}

template <bool Built>
int ContourStakka::resultingHeightIn() const {
    const int h = rows<Built>();
#pragma GCC unroll 4
    for (int y = 0; y < h; ++y)
        if (rowBitsIn<Built>(y) != 0) return h - y;
    return 0;
}

}  // namespace stakka

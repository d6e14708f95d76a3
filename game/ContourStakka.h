// The game engine: a well of WIDTH x HEIGHT cells, a falling and a waiting piece, the landing with
// row clearing and the height limit, and the board features. One class plays two roles: the real
// game, which owns its piece set and board, and a simulation game, which borrows the real game's
// piece set and works on boards that the player lends it (setBlocks).
#pragma once

#include <cassert>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "stakka/game/StakkaGame.h"
#include "stakka/pieces/TetrominoSet.h"
#include "stakka/platform/RecursiveMutex.h"

namespace stakka {

class ContourStakka final : public StakkaGame {
  public:
    static constexpr int FULLWIDTH = 6;        // width of the real well
    static constexpr int CONCEPTUALWIDTH = 6;  // width of a simulation game built with full false
    static constexpr int TETROMINOLIMIT = 10000;  // landings in one game
    static constexpr int HEIGHTLIMIT = 2;         // rows the stack may stand after a landing
    static constexpr int ROWPENALTY = 100;  // reward lost for every row the height limit removes
    static constexpr bool HEIGHTLIMITED = true;  // the height limit always applies
    static_assert(FULLWIDTH <= 64 && CONCEPTUALWIDTH <= 64, "a board row must fit in 64 bits");

    // The real game over a new small-piece set: an empty FULLWIDTH x HEIGHT board, the first
    // falling piece at the spawn position and a waiting piece, both drawn from the set.
    ContourStakka();
    // The real game over the given piece set, which the game owns from now on. A null set throws
    // std::invalid_argument.
    explicit ContourStakka(std::unique_ptr<TetrominoSet> set);
    // A simulation game over a borrowed piece set, FULLWIDTH columns wide when full is true and
    // CONCEPTUALWIDTH otherwise. It has no board and no piece until setBlocks and
    // setCurrentTetromino. The piece set must outlive the game.
    ContourStakka(TetrominoSet& set, bool full);

    TetrominoSet& getSource() override { return theSource; }
    bool isConceptual() const override { return conceptual; }
    int getWidth() const override { return WIDTH; }
    int getHeight() const override { return HEIGHT; }
    // Cells outside the board are never read: a LEFT or RIGHT whose tested cell lies outside the
    // columns treats it as empty, so a box already reaching past a wall moves on; DOWN treats such
    // cells alike, and the landing drops piece cells outside the board. A DOWN with the box below
    // the floor prints its line and returns true without landing.
    bool move(int code) override;
    // Lands the falling piece in one call, exactly as DOWN repeated until the call that lands it
    // would: the landing row is found from the contents of the piece's columns, then the piece
    // lands there, with the same board, reward, score, counter and printed line. Returns true,
    // or false without a move on a finished real game (where DOWN would never land). Holds the
    // game's lock.
    bool drop();
    int getReward() const override { return reward; }
    int getMaxBlockSize() const override { return MAXBLOCKSIZE; }
    const Tetromino* getCurrentTetromino() const override { return currentTetromino; }
    const Tetromino* getNextTetromino() const override { return nextTetromino; }
    int getXPos() const override { return blockPosX; }
    int getYPos() const override { return blockPosY; }
    int getScore() const override { return score; }
    bool isDead() const override { return deceased; }
    std::span<bool> getBlocks() override;
    void restartStakka() override;
    void nextPiece() override;
    void rotate(bool direction) override;
    // Merges the falling piece into the board (cells above the well are lost), then reduces and,
    // in the real game, brings in the next piece. Holds the game's lock.
    virtual void combine();
    // Clears full rows, counts the landing (game over at TETROMINOLIMIT, the counter back to 0)
    // and applies the height limit, which sets the reward and the score. Holds the game's lock.
    virtual void reduce();
    std::vector<int> getHeightWell() const override;
    int getNoTetrominos() const override { return theSource.getNoTetrominos(); }
    // Empty cells with a filled cell somewhere above them in the same column.
    virtual int getNoCoveredHoles() const;
    int getNoNewCoveredHoles() const override;
    // Change of the stack height over the most recent landing (may be negative).
    virtual int getChangeHeight() const;
    std::vector<bool> getCoveredHoles() const override;
    int getResultingHeight() const override;
    void printBlocks() const override;
    // Prints the top-left MAXBLOCKSIZE x MAXBLOCKSIZE cells of the board (not of the piece),
    // clipped to the board when the box is larger than the well.
    virtual void printTetromino() const;
    void setBlocks(std::span<bool> board) override {
        assert(board.size() == static_cast<std::size_t>(WIDTH) * HEIGHT && "board of another size");
        blocks = board;
    }
    void setCurrentTetromino(const Tetromino* piece) override;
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

    bool cell(int y, int x) const {
        assert(onBoard(y, x) && blocks.size() == static_cast<std::size_t>(WIDTH) * HEIGHT);
        return blocks[static_cast<std::size_t>(y * WIDTH + x)];
    }
    bool onBoard(int y, int x) const { return y >= 0 && y < HEIGHT && x >= 0 && x < WIDTH; }
    // Is the on-board cell (y, x) filled? Cells outside the board count as empty.
    bool filledOnBoard(int y, int x) const { return onBoard(y, x) && cell(y, x); }
    // The covered holes and the stack height of a board of this game's size, from one pass over
    // its rows.
    struct BoardMeasures {
        int coveredHoles = 0;
        int height = 0;
    };
    BoardMeasures measureBoard(const bool* cells) const;
    // Moves rows 0 to last - 1 down by one row and empties row 0; row last is overwritten.
    void dropRowsAbove(int last);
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
    void fall(const Tetromino* piece);
    Extents fallingExtents() const {
        (void)fallingPiece();
        return currentExtents;
    }

    // The filled cells of row y as bits, column x at bit x. Both widths a game can have are known
    // here, so the loop has a fixed length and unrolls into byte loads: the board is written a
    // cell at a time, and a wider load just after such writes would stall.
    std::uint64_t rowBits(int y) const { return rowBits(blocks.data(), y); }
    std::uint64_t rowBits(const bool* cells, int y) const {
        const bool* row = cells + static_cast<std::ptrdiff_t>(y * WIDTH);
        return WIDTH == FULLWIDTH ? bitsOf<FULLWIDTH>(row) : bitsOf<CONCEPTUALWIDTH>(row);
    }
    template <int Width>
    static std::uint64_t bitsOf(const bool* row) {
        std::uint64_t bits = 0;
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
};

}  // namespace stakka

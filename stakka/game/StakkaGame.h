// The game contract through which the player drives a well. A board is a flat span of
// WIDTH x HEIGHT cells, cell (y, x) at element y * WIDTH + x, row 0 at the top, true = filled.
// A piece box of side M sits with its bottom row on board row getYPos() - 1 and its left column on
// board column getXPos(); a piece enters at (0, 0), wholly above the well.
#pragma once

#include <span>
#include <vector>

#include "stakka/pieces/Tetromino.h"
#include "stakka/pieces/TetrominoSet.h"
#include "stakka/platform/RecursiveMutex.h"

namespace stakka {

class StakkaGame {
  public:
    // Move codes of move(); the player uses the same numbers.
    static constexpr int LEFT = 0;
    static constexpr int RIGHT = 1;
    static constexpr int UP = 2;
    static constexpr int DOWN = 3;

    StakkaGame() = default;
    StakkaGame(const StakkaGame&) = delete;
    StakkaGame& operator=(const StakkaGame&) = delete;
    virtual ~StakkaGame() = default;

    // The piece set that supplies pieces and answers piece geometry.
    virtual TetrominoSet& getSource() = 0;
    // One step of the falling piece: LEFT or RIGHT one column when free, DOWN one row or, when the
    // way down is blocked, lands it. UP and unknown codes do nothing. Returns true exactly when
    // this call landed the piece (or reported a row position past the floor). A finished real game
    // refuses every move and returns false. Holds the game's lock.
    virtual bool move(int code) = 0;
    // The falling piece; null in a simulation game until setCurrentTetromino.
    virtual const Tetromino* getCurrentTetromino() const = 0;
    // The waiting piece; always null in a simulation game.
    virtual const Tetromino* getNextTetromino() const = 0;
    virtual int getWidth() const = 0;
    virtual int getHeight() const = 0;
    virtual int getXPos() const = 0;
    virtual int getYPos() const = 0;
    // Rows removed by the height limit since the last restart.
    virtual int getScore() const = 0;
    // Reward of the most recent landing: 0 or -100 for every row the height limit removed.
    virtual int getReward() const = 0;
    virtual int getMaxBlockSize() const = 0;
    virtual bool isDead() const = 0;
    // The live board: the real game's own storage, which restartStakka clears in place, or the
    // board adopted by setBlocks. The game's lock is held only while the view is taken, so the
    // view is of whichever board is current at that moment; it does not protect the cells. They
    // are read and written through the span without any lock, and change with every landing,
    // restart and setBlocks: a caller that reads them while another thread drives the game must
    // hold the game's lock (or the lock under which every move of that game is made, as the
    // learning player does with its own) for as long as it reads.
    virtual std::span<bool> getBlocks() = 0;
    // Starts a new game on the same board: clears it, brings in the next piece, revives, zeroes
    // the score. Leaves the reward and the landing counter as they are.
    virtual void restartStakka() = 0;
    // The waiting piece falls from the spawn position and a new one waits. Holds the game's lock.
    virtual void nextPiece() = 0;
    // Prints "Printing Blocks", the board as rows of 0 and 1, and an empty line.
    virtual void printBlocks() const = 0;
    // A quarter turn (true = clockwise) in place, refused when the turned piece would cross the
    // right wall or cover a filled cell. Does nothing on a finished real game. Holds the lock.
    virtual void rotate(bool direction) = 0;
    virtual bool isConceptual() const = 0;
    // Height of every column (0 for an empty one).
    virtual std::vector<int> getHeightWell() const = 0;
    // Number of piece types of the piece set.
    virtual int getNoTetrominos() const = 0;
    // Covered holes added by the most recent landing (may be negative).
    virtual int getNoNewCoveredHoles() const = 0;
    // Per column, whether an empty cell lies somewhere below a filled one.
    virtual std::vector<bool> getCoveredHoles() const = 0;
    // Height of the stack: HEIGHT minus the topmost row holding a filled cell; 0 when empty.
    virtual int getResultingHeight() const = 0;
    // Adopts the caller's board without copying it; the caller keeps it alive and must pass
    // getWidth() x getHeight() cells.
    virtual void setBlocks(std::span<bool> board) = 0;
    // Makes the piece the falling piece, position unchanged. A null piece is reported on standard
    // output and stored all the same.
    virtual void setCurrentTetromino(const Tetromino* piece) = 0;
    virtual void resetYPos() = 0;
    virtual void resetXPos() = 0;

    // The game's own recursive lock, the one that move, rotate, nextPiece and getBlocks take.
    // A caller that drives several operations in a row may hold it across them, so that each of
    // them only re-enters it. Take it only after the player's lock, never the other way round.
    virtual RecursiveMutex& getLock() = 0;
};

}  // namespace stakka

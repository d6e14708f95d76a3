// The piece-set contract and the mechanics both sets share: a random draw, quarter turns, the
// extent questions the game's collision tests ask, and the piece table that makes every
// (rotation, type) piece exist exactly once, built on first demand and owned by the set.
// Extents are 1-based box positions so that 0 can stand for an empty row or column.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "stakka/pieces/Tetromino.h"
#include "stakka/platform/RandomStream.h"

namespace stakka {

class TetrominoSet {
  public:
    TetrominoSet(const TetrominoSet&) = delete;
    TetrominoSet& operator=(const TetrominoSet&) = delete;
    virtual ~TetrominoSet();

    const int NUMTETROMINOS;  // number of piece types
    const int MAXBLOCKSIZE;   // side M of the piece box
    const int MAXROTATIONS;   // rotations of every type

    // Rows the piece spans: M - r for the first row r (from the top) holding a filled cell; 0 if
    // the piece has none.
    virtual int getHeightTetromino(const Tetromino& piece) const;
    // Columns the piece spans: c + 1 for the rightmost column c holding a filled cell; 0 if none.
    virtual int getWidthTetromino(const Tetromino& piece) const;
    // 1-based column of the rightmost filled cell of the row; 0 for an empty row and for a row
    // outside 0 to M - 1.
    virtual int getRightPosition(const Tetromino& piece, int row) const;
    // 1-based column of the leftmost filled cell of the row; 0 as above.
    virtual int getLeftPosition(const Tetromino& piece, int row) const;
    // 1-based row of the topmost filled cell of the column; 0 for an empty column and for a column
    // outside 0 to M - 1.
    virtual int getTopPosition(const Tetromino& piece, int column) const;
    // 1-based row of the bottom-most filled cell of the column; 0 as above, and 0 for a null piece
    // or a piece without cells.
    virtual int getBottomPosition(const Tetromino* piece, int column) const;
    // The set's shared piece of the same type one rotation on (true = clockwise), built from a
    // quarter turn of the given piece and normalised the first time it is asked for. Throws
    // std::out_of_range, storing nothing, when the type or the new rotation lies outside the table,
    // or when the entry must be built from a piece whose box is not M x M. Every set turns its
    // pieces by this one rule, which turned() answers inline once the entry exists, so no set
    // overrides it.
    virtual const Tetromino& clockwise(const Tetromino& piece, bool turnClockwise) final;
    // What clockwise returns, when the piece table already holds it: the lookup without a call.
    // Null when clockwise would have to build the entry or fail.
    const Tetromino* turned(const Tetromino& piece, bool turnClockwise) const {
        const int last = MAXROTATIONS - 1;
        const int rotation = turnClockwise ? (piece.tetRot >= last ? 0 : piece.tetRot + 1)
                                           : (piece.tetRot <= 0 ? last : piece.tetRot - 1);
        if (static_cast<unsigned>(piece.tetType) >= static_cast<unsigned>(NUMTETROMINOS) ||
            static_cast<unsigned>(rotation) >= static_cast<unsigned>(MAXROTATIONS))
            return nullptr;
        return flyWeightStructure[static_cast<std::size_t>(rotation * NUMTETROMINOS +
                                                           piece.tetType)]
            .get();
    }
    virtual int getNoTetrominos() const;
    virtual int getMaxBlockSize() const;
    // The shared rotation-0 piece of a type drawn uniformly at random.
    virtual const Tetromino& newBlock();

    // Outside the contract; neither the game nor the player calls these.
    // Zeroes the creation count; the piece table stays as it is.
    virtual void resetCreationCount();
    // Pieces created since construction or the last resetCreationCount.
    virtual int getCreationCount() const;
    // Normalises the piece's cells in place to the bottom-left corner of its box: shifts left
    // while column 0 is empty, then down while the bottom row is empty. A piece without any filled
    // cell is left unchanged.
    virtual void clearspace(Tetromino& piece);
    // Makes the fresh piece rotation 0 of the type and stores it at [0][type] of the piece table,
    // replacing any piece there; a replaced record stays alive, owned by the set, so that a game
    // still holding it is unaffected. For a type outside the set it prints "Generating
    // random numbers out of bounds" and throws std::out_of_range; the piece is dropped and the
    // table unchanged. A null piece or one whose box is not M x M throws std::invalid_argument.
    virtual const Tetromino& createBlock(std::unique_ptr<Tetromino> piece, int type);

    // Reseeds the set's own generator; for tests and reproducible runs. A game draws its first two
    // pieces when it is built, so seed the set before building a game over it.
    void seed(std::uint64_t value) { randBlock.reseed(value); }

  protected:
    TetrominoSet(int numTetrominos, int maxBlockSize, int maxRotations);

    // Gives a cleared piece the colour and the rotation-0 cells of a type inside the set.
    virtual void paintRotationZero(Tetromino& piece, int type) const = 0;

    // The piece-table entry [rotation][type]; throws std::out_of_range outside the table.
    std::unique_ptr<Tetromino>& tableEntry(int rotation, int type);

    // A piece whose box is not M x M belongs to no set: extents answer 0 for it, clearspace leaves
    // it alone, and no scan reads past its cells.
    bool hasSetBox(const Tetromino& piece) const { return piece.side() == MAXBLOCKSIZE; }

    std::vector<std::unique_ptr<Tetromino>> flyWeightStructure;  // MAXROTATIONS x NUMTETROMINOS
    std::vector<std::unique_ptr<Tetromino>> replacedPieces;      // records createBlock replaced
    RandomStream randBlock;
    std::int32_t creationCount = 0;
};

}  // namespace stakka

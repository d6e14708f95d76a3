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
    static constexpr int MAXFULLWIDTH = 11;    // widest real well a game may be built with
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
    // setBlocks and setCurrentTetromino. The piece set must outlive the game. With full true, a
    // fullWidth outside MINFULLWIDTH to MAXFULLWIDTH throws std::invalid_argument.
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
        return smallBox ? moveSmallBox(code) : moveInGeneral(code);
    }
    // Lands the falling piece in one call, exactly as DOWN repeated until the call that lands it
    // would: the landing row is found from the contents of the piece's columns, then the piece
    // lands there, with the same board, reward, score, counter and printed line. Returns true,
    // or false without a move on a finished real game (where DOWN would never land). Holds the
    // game's lock.
    [[gnu::always_inline]] bool drop() {
        if (builtShape) return dropSmallBox<BUILTWIDTH>();
        return smallBox ? dropSmallBoxOfAnyWidth() : dropInGeneral();
    }
    // A caller that holds the game's lock across many operations (the player, across all the
    // placements it tries) says so with a Held, made while the lock is held; the operations given
    // one play under that hold instead of entering the lock again: steer, drop, dropInWidth and
    // getBlocks, with the same effect.
    class Held {
      public:
        explicit Held([[maybe_unused]] const RecursiveMutex& lock) {
            assert(lock.heldByThisThread() && "a hold of a lock this thread does not hold");
        }
    };
    [[gnu::always_inline]] bool drop(Held held) {
        assert(gameLock.heldByThisThread() && "a drop without the game's lock");
        if (builtShape) return dropSmallBoxHeld<BUILTWIDTH>();
        (void)held;
        return drop();
    }
    // drop() for a caller that knows the well's width: the same landing, compiled with Width as a
    // constant when the game is the small box in a well of Width columns (and inlined into the
    // caller), drop() itself on any other game.
    template <int Width>
    [[gnu::always_inline]] bool dropInWidth() {
        static_assert(Width >= MINFULLWIDTH && Width <= MAXFULLWIDTH, "a width a game may have");
        if (smallBox && WIDTH == Width) return dropSmallBox<Width>();
        return drop();
    }
    template <int Width>
    [[gnu::always_inline]] bool dropInWidth(Held held) {
        static_assert(Width >= MINFULLWIDTH && Width <= MAXFULLWIDTH, "a width a game may have");
        assert(gameLock.heldByThisThread() && "a drop without the game's lock");
        if (smallBox && WIDTH == Width) return dropSmallBoxHeld<Width>();
        return drop(held);
    }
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
    std::span<bool> getBlocks(Held) const {
        assert(gameLock.heldByThisThread() && "the board without the game's lock");
        return blocks;
    }
    // The board as bits, cell i at bit i. A simulation game's board, lent by setBlocks, is the
    // game's own until it is lent again: the lender does not write it meanwhile, so the cells
    // that the game's most recent landing stored are answered without reading the board. A real
    // game's board, which anyone may write through getBlocks, is always read.
    std::uint64_t getCells(Held) const {
        assert(gameLock.heldByThisThread() && "the board without the game's lock");
        if (conceptual && (keptCells & CELLSKEPT) != 0) [[likely]]
            return keptCells & ~CELLSKEPT;
        return cellBits(blocks.data());
    }
    void restartStakka() override;
    void nextPiece() override;
    // PlacementMoves::steer in one operation: resetYPos, then the same LEFT moves, turns and RIGHT
    // moves with the same result, all under the game's lock taken once. The small-piece box at the
    // spawn row against the left wall meets no cell (its whole box is above the well), so only
    // the walls stop its turns and moves, which are then played without a call each; anywhere
    // else, and on a game that refuses moves, the operations are called one by one.
    [[gnu::always_inline]] void steer(int rot, int mov) {
        std::lock_guard<RecursiveMutex> lock(gameLock);
        steer(rot, mov, Held(gameLock));
    }
    [[gnu::always_inline]] void steer(int rot, int mov, Held) {
        assert(gameLock.heldByThisThread() && "steer without the game's lock");
        blockPosY = 0;
        if (!smallBox || refusesMoves || blockPosX != 0 || currentTetromino == nullptr)
            [[unlikely]] {
            steerOneByOne(rot, mov);
            return;
        }
        if (rot > 0) turnAtSpawn(rot);
        // RIGHT above the well: one column on unless the box touches the right wall, so from
        // column 0 the box stops at the wall or after mov moves.
        const int width = currentExtents.width();
        if (mov <= 0) return;
        if (width <= WIDTH) [[likely]] {
            blockPosX = std::min(mov, WIDTH - width);
            return;
        }
        for (int i = 0; i < mov; ++i) {
            if (blockPosX > WIDTH)
                reportLostPosition("on the right hand side : X Pos : ", blockPosX);
            ++blockPosX;
        }
    }
    [[gnu::always_inline]] void rotate(bool direction) override {
        if (smallBox) {
            rotateIn<true>(direction);
        } else {
            rotateInGeneral(direction);
        }
    }
    // Merges the falling piece into the board (cells above the well are lost), then reduces and,
    // in the real game, brings in the next piece. Holds the game's lock.
    [[gnu::always_inline]] virtual void combine() {
        if (builtShape) {
            std::lock_guard<RecursiveMutex> lock(gameLock);
            combineSmallBox<BUILTWIDTH>(loadSmallBox<BUILTWIDTH>(blocks.data()));
        } else if (smallBox) {
            combineSmallBoxOfAnyWidth();
        } else {
            combineInGeneral();
        }
    }
    // Clears full rows, counts the landing (game over at TETROMINOLIMIT, the counter back to 0)
    // and applies the height limit, which sets the reward and the score. Holds the game's lock.
    [[gnu::always_inline]] virtual void reduce() {
        if (builtShape) {
            std::lock_guard<RecursiveMutex> lock(gameLock);
            storeSmallBox<BUILTWIDTH>(
                reduceSmallBox<BUILTWIDTH>(loadSmallBox<BUILTWIDTH>(blocks.data()).cells));
        } else if (smallBox) {
            reduceSmallBoxOfAnyWidth();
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
        keptCells = 0;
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

    // The motions and the height are written once, over the sizes below: for the built shape, a
    // 2 x 2 piece box in a 6 x 4 well, the sizes are compile-time constants (Built = true), so
    // that every loop unrolls and every index folds; any other shape runs the same code over its
    // own sizes (Built = false), out of line. The small-piece set's box lands, clears and limits
    // its rows on the board as bits (the *SmallBox operations, below); any other set takes the
    // general landing, clearing and row limit (the *InGeneral operations).
    static constexpr int BUILTBOX = 2;
    static constexpr int BUILTWIDTH = 6;
    static constexpr int BUILTHEIGHT = 4;
    template <bool Built>
    int boxSide() const {
        return Built ? BUILTBOX : MAXBLOCKSIZE;
    }
    template <bool Built>
    int columns() const {
        return Built ? BUILTWIDTH : WIDTH;
    }
    template <bool Built>
    int rows() const {
        return Built ? BUILTHEIGHT : HEIGHT;
    }
    template <bool Built>
    [[gnu::always_inline]] inline bool moveIn(int code);
    // The small-piece set's 2 x 2 box in a well of four rows, any width from 6 to MAXFULLWIDTH
    // columns (the built shape is its six-column case): the landing, the row clearing and the
    // height limit on the board as bits, cell i at bit i, so row y at bits Width * y to
    // Width * (y + 1) - 1; and the sideways moves with the box still wholly above the well,
    // which test the walls alone. Each width is compiled with its sizes as constants. The board
    // is read and written in words of eight cells, as the player copies it: a load that matches one
    // earlier store (or lies inside it) is served from that store at once, where a load across
    // several narrower stores waits for them all.
    template <int Width>
    struct SmallBoxSizes {
        static constexpr int CELLCOUNT = Width * BUILTHEIGHT;
        static constexpr std::uint64_t CELLS = (std::uint64_t{1} << CELLCOUNT) - 1;
        static constexpr std::uint64_t ROW = (std::uint64_t{1} << Width) - 1;
        static constexpr std::uint64_t COLUMN =  // column 0 of every row
            1 | std::uint64_t{1} << Width | std::uint64_t{1} << (2 * Width) |
            std::uint64_t{1} << (3 * Width);
        static constexpr std::size_t WORDS = CELLCOUNT / 8;  // whole words; then 4 cells or none
        static constexpr bool HALFWORD = CELLCOUNT % 8 != 0;
    };
    template <int Width>
    struct SmallBoxBoard {
        std::uint64_t cells;
    };
    template <int Width>
    static SmallBoxBoard<Width> loadSmallBox(const bool* cells) {
        using Sizes = SmallBoxSizes<Width>;
        SmallBoxBoard<Width> board{};
#pragma GCC unroll 5
        for (std::size_t i = 0; i < Sizes::WORDS; ++i) {
            std::uint64_t word;
            std::memcpy(&word, cells + 8 * i, sizeof word);
            // Each cell is a byte of 0 or 1: one multiplication gathers byte k into bit 56 + k.
            board.cells |= ((word * 0x0102040810204080ULL) >> 56) << (8 * i);
        }
        if constexpr (Sizes::HALFWORD) {
            std::uint32_t half;
            std::memcpy(&half, cells + 8 * Sizes::WORDS, sizeof half);
            board.cells |= ((std::uint64_t{half} * 0x0102040810204080ULL) >> 56)
                           << (8 * Sizes::WORDS);
        }
        return board;
    }
    // The word of eight cells for eight bits: byte k is bit k.
    static constexpr std::array<std::uint64_t, 256> CELLWORDS = [] {
        std::array<std::uint64_t, 256> words{};
        for (std::size_t bits = 0; bits < words.size(); ++bits)
            for (std::size_t k = 0; k < 8; ++k)
                words[bits] |= static_cast<std::uint64_t>((bits >> k) & 1U) << (8 * k);
        return words;
    }();
    template <int Width>
    void storeSmallBox(std::uint64_t cells) {
        using Sizes = SmallBoxSizes<Width>;
        // Read once: a store of cells may alias any field.
        bool* const board = blocks.data();
#pragma GCC unroll 5
        for (std::size_t i = 0; i < Sizes::WORDS; ++i) {
            const std::uint64_t word = CELLWORDS[(cells >> (8 * i)) & 0xFFU];
            std::memcpy(board + 8 * i, &word, sizeof word);
        }
        if constexpr (Sizes::HALFWORD) {
            const auto half =
                static_cast<std::uint32_t>(CELLWORDS[(cells >> (8 * Sizes::WORDS)) & 0xFU]);
            std::memcpy(board + 8 * Sizes::WORDS, &half, sizeof half);
        }
        keptCells =
            cells | CELLSKEPT;  // after the cells, so that a read that follows needs no load
    }
    // The motions need the width only for the walls, so they take it at run time.
    [[gnu::always_inline]] inline bool moveSmallBox(int code);
    template <int Width>
    [[gnu::always_inline]] inline bool dropSmallBox();
    // dropSmallBox's landing; the caller holds the lock.
    template <int Width>
    [[gnu::always_inline]] inline bool dropSmallBoxHeld();
    // Merges the falling piece into the board given (the current one), then reduces, stores the
    // board and, in the real game, brings in the next piece. The caller holds the lock.
    template <int Width>
    [[gnu::always_inline]] inline void combineSmallBox(const SmallBoxBoard<Width>& before);
    // reduce on the given cells: sets the reward, the score and the counter; returns the cells.
    template <int Width>
    [[gnu::always_inline]] inline std::uint64_t reduceSmallBox(std::uint64_t cells);
    // The landing for a width known only at run time (7 to MAXFULLWIDTH), out of line.
    bool dropSmallBoxOfAnyWidth();
    void combineSmallBoxOfAnyWidth();
    void reduceSmallBoxOfAnyWidth();
    // A turn in a well of any width, the box of the small-piece set (SmallBox) or of any set.
    template <bool SmallBox>
    [[gnu::always_inline]] inline void rotateIn(bool direction);
    // rotateIn's turn; the caller holds the lock.
    template <bool SmallBox>
    [[gnu::always_inline]] inline void turnHeld(bool direction);
    // steer by calls of the operations, out of line.
    void steerOneByOne(int rot, int mov);
    // rot quarter turns clockwise of the small box at the spawn row, column 0; the caller holds
    // the lock. Only the right wall could stop a turn there, and a piece of the 2 x 2 box never
    // reaches it, so one to three turns of a piece in its first rotation end in the set's piece
    // of that type and rotation, a record that stays the same once built: the first such turns of
    // each count are played, and their outcome kept while the same piece keeps falling.
    [[gnu::always_inline]] void turnAtSpawn(int rot) {
        const Tetromino* const from = currentTetromino;
        const bool kept = from->tetRot == 0 && static_cast<unsigned>(rot) < spawnTurns.size() &&
                          rot < theSource.MAXROTATIONS;
        if (kept && from == spawnTurnsFrom && from->tetType == spawnTurnsType) [[likely]] {
            if (const Tetromino* known = spawnTurns[static_cast<std::size_t>(rot)]) {
                currentTetromino = known;
                currentExtents = spawnTurnExtents[static_cast<std::size_t>(rot)];
                return;
            }
        }
        for (int i = 0; i < rot; ++i) turnHeld<true>(true);
        if (!kept) return;
        if (from != spawnTurnsFrom || from->tetType != spawnTurnsType) {
            spawnTurnsFrom = from;
            spawnTurnsType = from->tetType;
            spawnTurns.fill(nullptr);
        }
        spawnTurns[static_cast<std::size_t>(rot)] = currentTetromino;
        spawnTurnExtents[static_cast<std::size_t>(rot)] = currentExtents;
    }
    template <bool Built>
    int resultingHeightIn() const;
    // Counts a landing: game over at TETROMINOLIMIT, and the counter back to 0.
    void countLanding() {
        ++blockCount;
        if (blockCount == TETROMINOLIMIT) {
            deceased = true;
            refusesMoves = !conceptual;
            blockCount = 0;
        }
    }
    bool moveInGeneral(int code);
    bool dropInGeneral();
    void rotateInGeneral(bool direction);
    void combineInGeneral();
    void reduceInGeneral();
    // Rows 0 to last - 1 move down by one row and row 0 empties (row last is overwritten).
    void dropRowsAbove(int last);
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
    BoardMeasures measureBoard(std::uint64_t cells) const;
    // The board's cells as bits, cell i at bit i (a board of at most MAXFULLWIDTH x HEIGHT cells).
    std::uint64_t cellBits(const bool* cells) const;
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
    // The built path also keeps each box row's cells as bits (column c at bit c).
    static constexpr std::size_t BUILTSTRIDE = 1 + 4 * BUILTBOX;
    class Extents {
      public:
        Extents(const std::int16_t* cells, int boxSide) : values(cells), side(boxSide) {}
        int width() const { return values[0]; }
        int left(int row) const { return values[1 + row]; }
        int right(int row) const { return values[1 + side + row]; }
        int bottom(int column) const { return values[1 + 2 * side + column]; }
        int bottomOfBuilt(int column) const { return values[1 + 2 * BUILTBOX + column]; }
        unsigned rowCellsOfBuilt(int row) const {
            return static_cast<unsigned>(values[1 + 3 * BUILTBOX + row]);
        }

      private:
        const std::int16_t* values;
        int side;
    };
    Extents extentsOf(const Tetromino& piece) {
        const auto slot = static_cast<std::size_t>(piece.tetRot * pieceTypes + piece.tetType);
        if (slot < tableSlots && extentsOwner[slot] == &piece) {
            // The built box's stride is a constant, so the address is a shift and an add.
            const std::size_t stride = smallBox ? BUILTSTRIDE : extentsStride;
            return Extents(extentsValues.data() + slot * stride, MAXBLOCKSIZE);
        }
        return measureExtents(piece);
    }
    Extents measureExtents(const Tetromino& piece);
    // Makes the piece the falling piece together with its extents. The last piece measured here
    // is kept with its extents, as a simulation game is given the same piece for every placement
    // it plays.
    void fall(const Tetromino* piece) {
        currentTetromino = piece;
        if (piece == lastFallen && piece != nullptr) [[likely]] {
            currentExtents = lastFallenExtents;
        } else if (piece != nullptr) {
            currentExtents = extentsOf(*piece);
            lastFallen = piece;
            lastFallenExtents = currentExtents;
        }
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
        return WIDTH == BUILTWIDTH ? bitsOf<BUILTWIDTH>(row) : widerRowBits(row);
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
            return bitsOf<BUILTWIDTH>(blocks.data() + static_cast<std::ptrdiff_t>(y * BUILTWIDTH));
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
    // The piece fall() measured last and its extents; null once any slot of extents has been
    // measured since (measureExtents), which may have rewritten that piece's slot.
    const Tetromino* lastFallen = nullptr;
    Extents lastFallenExtents{nullptr, 0};
    const Tetromino* nextTetromino = nullptr;
    int blockPosY = 0;  // board row just below the bottom row of the piece box
    int blockPosX = 0;  // board column of the left column of the piece box
    int reward = 0;
    int score = 0;
    int blockCount = 0;
    bool deceased = false;
    bool refusesMoves = false;  // deceased in the real game: every move and turn is refused
    const bool conceptual;
    // turnAtSpawn's outcomes: the piece that 1 to 3 turns of spawnTurnsFrom (of type
    // spawnTurnsType) give, null while not yet played (index 0 unused), and its extents (forgotten,
    // with the pieces, whenever measureExtents writes a slot).
    const Tetromino* spawnTurnsFrom = nullptr;
    int spawnTurnsType = -1;
    std::array<const Tetromino*, 4> spawnTurns{};
    std::array<Extents, 4> spawnTurnExtents{Extents{nullptr, 0}, Extents{nullptr, 0},
                                            Extents{nullptr, 0}, Extents{nullptr, 0}};
    // The board just before the most recent landing (empty before the first) as bits, cell i at
    // bit i, from which the covered holes and the height before it are measured when they are
    // asked for.
    std::uint64_t previousCells = 0;
    // The cells that the most recent small-box landing stored on the board in use, with
    // CELLSKEPT set; 0 when not known (a board since lent by setBlocks, or none stored yet).
    static constexpr std::uint64_t CELLSKEPT = std::uint64_t{1} << 63;
    std::uint64_t keptCells = 0;
    mutable RecursiveMutex gameLock;

    // One slot of extents per (rotation, type) of the piece set, filled on first use, plus a
    // last slot for a piece from outside the table, which is measured every time it falls (only
    // the falling piece can be such a piece: every turn yields a piece of the table).
    const std::size_t extentsStride;
    std::vector<const Tetromino*> extentsOwner;
    std::vector<std::int16_t> extentsValues;
    const int pieceTypes;          // the piece set's NUMTETROMINOS
    const std::size_t tableSlots;  // slots of the piece table, the last slot's index
    const bool builtShape;         // MAXBLOCKSIZE, WIDTH and HEIGHT are those of the built shape
    const bool smallBox;  // a 2 x 2 box in a well of four rows and 6 to MAXFULLWIDTH columns
};

// ---------------------------------------------------------------------------------------------
// The hot operations, here so that a caller holding the engine type can inline them.

template <bool Built>
bool ContourStakka::moveIn(int code) {
    std::lock_guard<RecursiveMutex> lock(gameLock);
    if (refusesMoves) return false;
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

template <bool SmallBox>
void ContourStakka::rotateIn(bool direction) {
    std::lock_guard<RecursiveMutex> lock(gameLock);
    turnHeld<SmallBox>(direction);
}

template <bool SmallBox>
void ContourStakka::turnHeld(bool direction) {
    assert(gameLock.heldByThisThread() && "a turn without the game's lock");
    if (refusesMoves) return;
    const Tetromino& piece = fallingPiece();
    const Tetromino* known = theSource.turned(piece, direction);
    const Tetromino& turned = known != nullptr ? *known : theSource.clockwise(piece, direction);
    const Extents turnedExtents = extentsOf(turned);
    if (blockPosX + turnedExtents.width() > WIDTH) return;
    const int m = boxSide<SmallBox>();
#pragma GCC unroll 4
    for (int r = 0; r < m; ++r) {
        const int y = blockPosY - m + r;
        if (y < 0) continue;
#pragma GCC unroll 4
        for (int c = 0; c < m; ++c)
            if (turned.tetArray[static_cast<std::size_t>(r * m + c)] &&
                filledOnBoard<false>(y, blockPosX + c))
                return;
    }
    currentTetromino = &turned;
    currentExtents = turnedExtents;
}

bool ContourStakka::moveSmallBox(int code) {
    std::lock_guard<RecursiveMutex> lock(gameLock);
    // With the box wholly above the well (blockPosY 0), LEFT and RIGHT test no cell: only the walls
    // stop them. Everything else takes the common path.
    if (blockPosY > 0 || (code != LEFT && code != RIGHT) || refusesMoves)
        return builtShape ? moveIn<true>(code) : moveInGeneral(code);
    if (code == LEFT) {
        if (blockPosX < 0) reportLostPosition("on the left hand side : X Pos : ", blockPosX);
        if (blockPosX != 0) --blockPosX;
        return false;
    }
    if (blockPosX > WIDTH) reportLostPosition("on the right hand side : X Pos : ", blockPosX);
    if (blockPosX + currentExtents.width() != WIDTH) ++blockPosX;
    return false;
}

template <int Width>
bool ContourStakka::dropSmallBox() {
    std::lock_guard<RecursiveMutex> lock(gameLock);
    return dropSmallBoxHeld<Width>();
}

template <int Width>
bool ContourStakka::dropSmallBoxHeld() {
    using Sizes = SmallBoxSizes<Width>;
    assert(gameLock.heldByThisThread() && "a drop without the game's lock");
    if (refusesMoves) return false;
    if (blockPosY > BUILTHEIGHT) {
        reportLostPosition("along the y axis : Y Pos : ", blockPosY);
        return true;
    }
    // DOWN at row position p is blocked by box column c (lowest cell in box row bottom - 1) when
    // cell (p - 2 + bottom, x) is filled; so column c stops the piece at the first filled cell at
    // or below row blockPosY - 2 + bottom, and the floor stops it at HEIGHT.
    const SmallBoxBoard<Width> board = loadSmallBox<Width>(blocks.data());
    const Extents extents = fallingExtents();
    int landing = BUILTHEIGHT;
#pragma GCC unroll 2
    for (int c = 0; c < BUILTBOX; ++c) {
        const int bottom = extents.bottomOfBuilt(c);
        const int x = blockPosX + c;
        if (bottom <= 0 || x < 0 || x >= Width) continue;
        const int from = std::max(blockPosY - BUILTBOX + bottom, 0);
        const std::uint64_t column =
            (board.cells >> x) & Sizes::COLUMN & (Sizes::CELLS << (Width * from));
        if (column != 0)
            landing = std::min(landing, std::countr_zero(column) / Width + BUILTBOX - bottom);
    }
    blockPosY = landing;
    combineSmallBox<Width>(board);
    return true;
}

template <int Width>
void ContourStakka::combineSmallBox(const SmallBoxBoard<Width>& before) {
    using Sizes = SmallBoxSizes<Width>;
    assert(gameLock.heldByThisThread() && "combine without the game's lock");
    previousCells = before.cells;
    const Extents extents = fallingExtents();
    std::uint64_t cells = before.cells;
    const int x = blockPosX;
    const int y = blockPosY - BUILTBOX;  // the board row of the box's top row
    const std::uint64_t box = extents.rowCellsOfBuilt(0) | std::uint64_t{extents.rowCellsOfBuilt(1)}
                                                               << Width;
    if (y >= 0 && y <= BUILTHEIGHT - BUILTBOX && x >= 0 && x + extents.width() <= Width) {
        cells |= box << (Width * y + x);  // the whole box inside the well
    } else {
        // Box rows above the well (or below the floor) and columns outside it are lost.
#pragma GCC unroll 2
        for (int r = 0; r < BUILTBOX; ++r) {
            const int row = y + r;
            if (row < 0 || row >= BUILTHEIGHT) continue;
            const std::uint64_t cellsOfRow = extents.rowCellsOfBuilt(r);
            const std::uint64_t placed =
                x >= 0 ? (x < Width ? cellsOfRow << x : 0U) : cellsOfRow >> std::min(-x, 63);
            cells |= (placed & Sizes::ROW) << (Width * row);
        }
    }
    storeSmallBox<Width>(reduceSmallBox<Width>(cells));
    if (!conceptual) nextPiece();
}

template <int Width>
std::uint64_t ContourStakka::reduceSmallBox(std::uint64_t cells) {
    using Sizes = SmallBoxSizes<Width>;
    reward = 0;
    // Bit Width * y of full is set when row y is full: every cell ANDed with the Width - 1 to its
    // left, from runs of two, four and eight cells.
    const std::uint64_t pairs = cells & cells >> 1;
    const std::uint64_t fours = pairs & pairs >> 2;
    std::uint64_t full = 0;
    if constexpr (Width <= 8) {
        full = fours & fours >> (Width - 4) & Sizes::COLUMN;
    } else {
        const std::uint64_t eights = fours & fours >> 4;
        full = eights & eights >> (Width - 8) & Sizes::COLUMN;
    }
    if (full != 0) {
#pragma GCC unroll 4
        for (int y = 0; y < BUILTHEIGHT; ++y) {
            const int first = Width * y;
            if (((cells >> first) & Sizes::ROW) == Sizes::ROW) {
                // Rows 0 to y - 1 move down one row and row 0 empties.
                const std::uint64_t above = cells & ((std::uint64_t{1} << first) - 1);
                const std::uint64_t below = cells & ~((std::uint64_t{1} << (first + Width)) - 1);
                cells = below | above << Width;
            }
        }
    }
    countLanding();
    // The height is HEIGHT minus the topmost row that holds a cell; dropping the bottom row lowers
    // a stack above the limit by exactly one row.
    int height = cells == 0 ? 0 : BUILTHEIGHT - std::countr_zero(cells) / Width;
    for (; height > HEIGHTLIMIT; --height) {
        reward -= ROWPENALTY;
        ++score;
        cells = (cells << Width) & Sizes::CELLS;
    }
    return cells;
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

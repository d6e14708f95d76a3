// The geometry of the well that every tool outside the player shares: a well `width` columns wide
// (6 as built) and HEIGHT rows high, laid out as the engine lays its board out (row 0 at the top,
// cell y * width + x). After every landing the stack stands at most HEIGHTLIMIT rows high, so the
// bottom two rows are the whole state of the well: the board code has bit k set when cell
// (HEIGHT - 2) * width + k is filled, 2 * width bits in all. An action names a placement as
// rotation * width + column; a landing's reward is -ROWPENALTY per row the height limit removed.
#pragma once

#include <cassert>
#include <cstdint>
#include <span>

#include "stakka/game/ContourStakka.h"

namespace stakka {

class BoardGeometry {
  public:
    static constexpr int HEIGHT = 4;                              // rows of the well
    static constexpr int CODEDROWS = ContourStakka::HEIGHTLIMIT;  // rows a board code covers
    static constexpr int ROTATIONS = 4;                           // quarter turns tried per piece
    static constexpr int MAXCODEDWIDTH = 16;  // widest well whose code fits in 32 bits

    // A well of the given width, 1 to MAXCODEDWIDTH columns.
    constexpr explicit BoardGeometry(int columns = ContourStakka::FULLWIDTH) : WIDTH(columns) {
        assert(columns >= 1 && columns <= MAXCODEDWIDTH && "no board code for this width");
    }

    constexpr int width() const { return WIDTH; }
    constexpr int cells() const { return WIDTH * HEIGHT; }
    // Index of the first cell of the coded rows.
    constexpr int firstCodedCell() const { return (HEIGHT - CODEDROWS) * WIDTH; }
    constexpr int codeBits() const { return CODEDROWS * WIDTH; }
    constexpr std::uint32_t codes() const { return std::uint32_t{1} << codeBits(); }

    constexpr int actions() const { return ROTATIONS * WIDTH; }
    constexpr int action(int rotation, int column) const { return rotation * WIDTH + column; }
    constexpr int rotationOf(int action) const { return action / WIDTH; }
    constexpr int columnOf(int action) const { return action % WIDTH; }

    static constexpr int rewardOf(int rows) { return -ContourStakka::ROWPENALTY * rows; }
    static constexpr int rowsOf(int reward) { return -reward / ContourStakka::ROWPENALTY; }

    // The code of a board's coded rows; cells beyond the board's end count as empty, and the rows
    // above the coded ones are not read.
    constexpr std::uint32_t codeOf(std::span<const bool> board) const {
        std::uint32_t code = 0;
        const int first = firstCodedCell();
        for (int k = 0; k < codeBits() && static_cast<std::size_t>(first + k) < board.size(); ++k)
            if (board[static_cast<std::size_t>(first + k)]) code |= std::uint32_t{1} << k;
        return code;
    }

    // Writes the board of a code into the first cells() cells: the coded rows from the code, the
    // rows above them empty. The board must hold at least cells() cells.
    constexpr void fillBoard(std::uint32_t code, std::span<bool> board) const {
        assert(board.size() >= static_cast<std::size_t>(cells()) && "board too small");
        const int first = firstCodedCell();
        for (int i = 0; i < cells(); ++i)
            board[static_cast<std::size_t>(i)] = i >= first && ((code >> (i - first)) & 1u) != 0;
    }

  private:
    int WIDTH;  // columns of the well
};

}  // namespace stakka

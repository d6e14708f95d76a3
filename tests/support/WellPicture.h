// Wells drawn as pictures for the tests: one string per row, top row first, '#' for a filled cell
// and '.' for an empty one, e.g. {"......", "......", "#.....", "##...#"}. The two-row form draws
// only the bottom two rows, upper row first, and stands for a board code: bit 6 * row + column,
// row 0 being the upper of the two.
#pragma once

#include <array>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace stakka::testing {

using Rows = std::array<const char*, 4>;        // every well of the game is four rows high
using BottomRows = std::array<const char*, 2>;  // the two coded rows

// A board owned by the test, for games that adopt the caller's board (setBlocks).
class WellPicture {
  public:
    explicit WellPicture(const Rows& rows)
        : width(static_cast<int>(std::strlen(rows[0]))),
          storage(std::make_unique<bool[]>(static_cast<std::size_t>(width) * rows.size())) {
        paint(cells(), rows);
    }

    std::span<bool> cells() { return {storage.get(), static_cast<std::size_t>(width) * 4}; }

    // Overwrites every cell of a board with the picture.
    static void paint(std::span<bool> board, const Rows& rows) {
        const std::size_t w = std::strlen(rows[0]);
        for (std::size_t y = 0; y < rows.size(); ++y)
            for (std::size_t x = 0; x < w; ++x) board[y * w + x] = rows[y][x] == '#';
    }

    // The picture as the cells of a 6 x 4 board, by value.
    static std::array<bool, 24> board(const Rows& rows) {
        std::array<bool, 24> cells{};
        paint(cells, rows);
        return cells;
    }

    // The board code of the two-row form.
    static int code(const BottomRows& rows) {
        int code = 0;
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t c = 0; c < std::strlen(rows[r]); ++c)
                if (rows[r][c] == '#') code |= 1 << (r * std::strlen(rows[r]) + c);
        return code;
    }

    // The board as a picture, for comparisons that name the cells.
    static std::vector<std::string> draw(std::span<const bool> board, int boardWidth) {
        std::vector<std::string> rows;
        const auto w = static_cast<std::size_t>(boardWidth);
        for (std::size_t start = 0; start + w <= board.size(); start += w) {
            std::string row;
            for (std::size_t x = 0; x < w; ++x) row += board[start + x] ? '#' : '.';
            rows.push_back(row);
        }
        return rows;
    }

    static std::vector<std::string> draw(const Rows& rows) { return {rows.begin(), rows.end()}; }

  private:
    int width;
    std::unique_ptr<bool[]> storage;
};

}  // namespace stakka::testing

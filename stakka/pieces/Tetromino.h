// One piece in one rotation: the cells of its square piece box, its colour, type and rotation.
// Cell (r, c) of a box M cells wide is element r * M + c, row 0 at the top, as on the board.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace stakka {

struct Color {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const Color&, const Color&) = default;
};

// A plain record. Piece sets own every Tetromino and hand out const references or pointers, so a
// piece has an identity and is never copied.
class Tetromino {
  public:
    // A piece box of size x size cells, all empty; no colour, type 0, rotation 0.
    explicit Tetromino(int size);
    Tetromino(const Tetromino&) = delete;
    Tetromino& operator=(const Tetromino&) = delete;

    // Side of the piece box; tetArray holds side() * side() cells.
    int side() const { return boxSide; }

  private:
    int boxSide;
    std::unique_ptr<bool[]> storage;

  public:
    std::span<bool> tetArray;       // the box's cells, true = filled; views storage
    std::optional<Color> tetColor;  // none until the set gives the piece its type's colour
    std::int32_t tetType = 0;       // 0 to NUMTETROMINOS - 1 of the set that made it
    std::int32_t tetRot = 0;  // 0 to MAXROTATIONS - 1; 0 is the orientation newBlock hands out
};

}  // namespace stakka

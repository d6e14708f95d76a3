/*
 * Allocates a piece's square cell box with every cell empty.
 */
#include "stakka/pieces/Tetromino.h"

#include <algorithm>

namespace stakka {

// Negative sizes become 0; the members must stay declared in this order, as each initialiser reads
// earlier ones.
Tetromino::Tetromino(int size)
    : boxSide(std::max(size, 0)),
      storage(std::make_unique<bool[]>(static_cast<std::size_t>(boxSide) * boxSide)),
      tetArray(storage.get(), static_cast<std::size_t>(boxSide) * boxSide) {}

}  // namespace stakka

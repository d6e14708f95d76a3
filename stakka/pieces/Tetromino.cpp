// The piece record's storage: a square box of cells owned by the record and seen through its span.
#include "stakka/pieces/Tetromino.h"

#include <algorithm>

namespace stakka {

Tetromino::Tetromino(int size)
    : boxSide(std::max(size, 0)),
      storage(std::make_unique<bool[]>(static_cast<std::size_t>(boxSide) * boxSide)),
      tetArray(storage.get(), static_cast<std::size_t>(boxSide) * boxSide) {}

}  // namespace stakka

// Everything a GameBatch reports for one call, in plain vectors that compare as a whole: the tests'
// and the benchmarks' stand-in for the arrays the Python module hands the batch.
#pragma once

#include <cstdint>
#include <vector>

#include "stakka/vector/GameBatch.h"

namespace stakka::testing {

struct BatchOutputs {
    explicit BatchOutputs(std::size_t games)
        : board(games * GameBatch::CELLS),
          code(games),
          piece(games),
          mask(games * GameBatch::ACTIONS),
          rows(games),
          reward(games),
          truncated(games),
          illegal(games),
          restarted(games),
          finalCode(games),
          finalPiece(games) {}

    GameBatch::Outputs outputs() {
        return {.board = board.data(),
                .code = code.data(),
                .piece = piece.data(),
                .mask = mask.data(),
                .rows = rows.data(),
                .reward = reward.data(),
                .truncated = reinterpret_cast<bool*>(truncated.data()),
                .finalCode = finalCode.data(),
                .finalPiece = finalPiece.data(),
                .illegal = reinterpret_cast<bool*>(illegal.data()),
                .restarted = reinterpret_cast<bool*>(restarted.data())};
    }
    bool operator==(const BatchOutputs&) const = default;

    // The mask of game i as bits.
    std::uint32_t maskOf(std::size_t i) const {
        std::uint32_t bits = 0;
        for (std::size_t a = 0; a < GameBatch::ACTIONS; ++a)
            bits |= static_cast<std::uint32_t>(mask[i * GameBatch::ACTIONS + a] != 0) << a;
        return bits;
    }

    std::vector<std::int8_t> board;
    std::vector<std::int64_t> code, piece;
    std::vector<std::int8_t> mask;
    std::vector<std::int64_t> rows;
    std::vector<double> reward;
    // std::vector<bool> has no data(); these hold one bool per byte.
    std::vector<unsigned char> truncated, illegal, restarted;
    std::vector<std::int64_t> finalCode, finalPiece;
};

}  // namespace stakka::testing

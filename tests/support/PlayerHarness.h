// Shared by the player tests: a real game over a seeded small-piece set, the pieces of its table by
// type, and play to the end of a game. It brings along the scratch directory, stream capture and
// well pictures, which the player tests use throughout.
#pragma once

#include <cstdint>
#include <memory>

#include "stakka/agent/ContourRLGuru.h"
#include "stakka/game/ContourStakka.h"
#include "stakka/pieces/TwoSource.h"
#include "support/ScratchDirectory.h"
#include "support/StreamCapture.h"
#include "support/WellPicture.h"

namespace stakka::testing {

inline std::unique_ptr<ContourStakka> seededGame(std::uint32_t seed) {
    auto set = std::make_unique<TwoSource>();
    set->seed(seed);
    return std::make_unique<ContourStakka>(std::move(set));
}

// Player settings with the built defaults and a fixed seed.
inline PlayerSettings seededPlayer(std::uint64_t seed) {
    PlayerSettings settings;
    settings.seed = seed;
    return settings;
}

// The shared rotation-0 piece of a type, drawn from the set's own table.
inline const Tetromino& pieceOfType(TetrominoSet& set, int type) {
    for (;;) {
        const Tetromino& piece = set.newBlock();
        if (piece.tetType == type) return piece;
    }
}

// Lands the real game's pieces where they spawn until the game is over.
inline void playToTheEnd(StakkaGame& game) {
    while (!game.isDead()) game.move(StakkaGame::DOWN);
}

}  // namespace stakka::testing

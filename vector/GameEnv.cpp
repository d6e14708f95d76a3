// The placement is the player's own routine on the real game, with the game's lock held across it
// so that every operation only re-enters the lock.
#include "stakka/vector/GameEnv.h"

#include <mutex>
#include <stdexcept>

#include "stakka/game/PlacementMoves.h"
#include "stakka/pieces/TwoSource.h"

namespace stakka {

GameEnv::GameEnv() {
    std::random_device entropy;
    seedState = static_cast<std::uint64_t>(entropy()) << 32 | entropy();
}

std::uint64_t GameEnv::nextSeed() {
    std::uint64_t z = (seedState += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

void GameEnv::reset(std::optional<std::uint64_t> seed) {
    if (seed) {
        std::seed_seq sequence{static_cast<std::uint32_t>(*seed),
                               static_cast<std::uint32_t>(*seed >> 32)};
        std::uint32_t words[2];
        sequence.generate(words, words + 2);
        seedState = static_cast<std::uint64_t>(words[1]) << 32 | words[0];
    }
    game.reset();
    // Every piece of the set's table is made now, before the game, rather than when it first
    // falls or turns: then a game's pieces lie together beside its set and its board, and no step
    // builds one. The pieces are those the set would build on demand, and making them draws
    // nothing from the set's generator.
    auto set = std::make_unique<TwoSource>();
    for (int type = 0; type < set->NUMTETROMINOS; ++type) {
        const Tetromino* piece =
            &set->createBlock(std::make_unique<Tetromino>(set->getMaxBlockSize()), type);
        for (int turn = 1; turn < set->MAXROTATIONS; ++turn) piece = &set->clockwise(*piece, true);
    }
    const std::uint64_t draw = nextSeed();
    std::seed_seq pieces{static_cast<std::uint32_t>(draw), static_cast<std::uint32_t>(draw >> 32)};
    set->seed(pieces);
    game.emplace(std::move(set));
    blocks = game->getBlocks();
    landingCount = 0;
}

GameEnv::Landing GameEnv::step(int action) {
    const int rot = action / WIDTH;
    const int column = action % WIDTH;
    std::lock_guard hold(game->getLock());
    PlacementMoves::steer(*game, rot, column);
    if (game->getXPos() != column)
        throw std::logic_error("the engine did not reach the column of a candidate placement");
    PlacementMoves::land(*game);
    game->resetXPos();
    ++landingCount;
    return Landing{.rows = -game->getReward() / ContourStakka::ROWPENALTY,
                   .truncated = game->isDead()};
}

}  // namespace stakka

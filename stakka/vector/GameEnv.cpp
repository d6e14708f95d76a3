// The placement is the player's own routine on the real game, with the game's lock held across it
// so that every operation only re-enters the lock.
#include "stakka/vector/GameEnv.h"

#include <mutex>
#include <stdexcept>
#include <string>

#include "stakka/game/PlacementMoves.h"
#include "stakka/pieces/TwoSource.h"
#include "stakka/platform/RandomStream.h"

namespace stakka {

template <int Width>
GameEnvOf<Width>::GameEnvOf(int landings)
    : seedState(RandomStream::entropySeed()), landingLimit(landings) {
    if (landingLimit < 1 || landingLimit > ContourStakka::TETROMINOLIMIT)
        throw std::invalid_argument("a game lasts 1 to " +
                                    std::to_string(ContourStakka::TETROMINOLIMIT) +
                                    " landings, not " + std::to_string(landingLimit));
}

template <int Width>
std::uint64_t GameEnvOf<Width>::pieceSeed(std::uint64_t& state) {
    const std::uint64_t seed = RandomStream::childSeed(state, "pieces");
    RandomStream::splitMix64(state);
    return seed;
}

template <int Width>
void GameEnvOf<Width>::reset(std::optional<std::uint64_t> seed) {
    if (seed) seedState = *seed;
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
    set->seed(pieceSeed(seedState));
    game.emplace(std::move(set), WIDTH);
    blocks = game->getBlocks();
    landingCount = 0;
}

template <int Width>
typename GameEnvOf<Width>::Landing GameEnvOf<Width>::step(int action) {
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
                   .truncated = landingCount >= landingLimit || game->isDead()};
}

template class GameEnvOf<6>;
template class GameEnvOf<7>;
template class GameEnvOf<8>;
template class GameEnvOf<9>;
template class GameEnvOf<10>;

}  // namespace stakka

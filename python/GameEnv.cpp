// The placement follows the player's own sequence on the real game, with the game's lock held
// across it so that every operation only re-enters the lock.
#include "python/GameEnv.h"

#include <mutex>
#include <stdexcept>

#include "pieces/TwoSource.h"

namespace stakka {

GameEnv::GameEnv() : seeds(std::random_device{}()) {}

void GameEnv::reset(std::optional<std::uint64_t> seed) {
    // Both halves of the seed enter the sequence. Without a seed the generator carries on, so
    // later resets continue the series begun by the last seed.
    if (seed) {
        std::seed_seq sequence{static_cast<std::uint32_t>(*seed),
                               static_cast<std::uint32_t>(*seed >> 32)};
        seeds.seed(sequence);
    }
    auto set = std::make_unique<TwoSource>();
    set->seed(static_cast<std::uint32_t>(seeds()));
    game = std::make_unique<ContourStakka>(std::move(set));
    // Fetched again because the previous game, whose cells it referred to, has just been
    // destroyed.
    blocks = game->getBlocks();
    landingCount = 0;
}

GameEnv::Landing GameEnv::step(int action) {
    // With WIDTH 6, action 15 is rotation 2 at column 3.
    const int rot = action / WIDTH;
    const int column = action % WIDTH;
    std::lock_guard hold(game->getLock());
    game->resetYPos();
    // The piece goes to the left wall before turning, so the moves right count from column 0.
    for (int i = 0; i < WIDTH && game->getXPos() != 0; ++i) game->move(StakkaGame::LEFT);
    for (int i = 0; i < rot; ++i) game->rotate(true);
    // Stops early once a move leaves the position unchanged; the check below then throws.
    for (int i = 0, before = -1; i < column && game->getXPos() != before; ++i) {
        before = game->getXPos();
        game->move(StakkaGame::RIGHT);
    }
    if (game->getXPos() != column)
        throw std::logic_error("the engine did not reach the column of a candidate placement");
    // Moves down until move returns true.
    while (!game->move(StakkaGame::DOWN)) {
    }
    game->resetXPos();
    ++landingCount;
    // A reward of -2 * ROWPENALTY gives 2 rows.
    return Landing{.rows = -game->getReward() / ContourStakka::ROWPENALTY,
                   .truncated = game->isDead()};
}

int GameEnv::codeOf(std::span<const bool> cells) {
    int code = 0;
    // Cells before FIRSTCODED are left out; filling only cells FIRSTCODED and FIRSTCODED + 2 gives
    // 1 + 4 = 5.
    for (int k = 0; k < CELLS - FIRSTCODED; ++k)
        code |= static_cast<int>(cells[static_cast<std::size_t>(FIRSTCODED + k)]) << k;
    return code;
}

}  // namespace stakka

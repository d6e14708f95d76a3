// Game engine hot paths: one simulated placement as the player makes it (about 49 per decision)
// and one real landing with its next piece. Setup stays outside the timed loop and every piece
// set runs from a fixed seed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>

#include "stakka/game/ContourStakka.h"
#include "stakka/game/PlacementMoves.h"
#include "stakka/pieces/TwoSource.h"
#include "support/PieceTable.h"

namespace stakka {
namespace {

constexpr std::uint32_t SEED = 1234;

// A mid-game well, row 0 at the top.
constexpr std::array<bool, 24> MID_GAME_WELL{
    false, false, false, false, false, false,  //
    false, false, false, false, false, false,  //
    true,  false, false, false, false, true,   //
    true,  true,  false, true,  false, true,   //
};

std::unique_ptr<TwoSource> seededSet() {
    auto set = std::make_unique<TwoSource>();
    set->seed(SEED);
    return set;
}

// The player's simulated placement: a fresh copy of the real well (into a reused buffer), the real
// piece, push left, turn, shift right, drop. Cycles through every rotation, column and piece type.
void simulatedPlacement(benchmark::State& state, bool holdLock) {
    auto set = seededSet();
    std::array<const Tetromino*, 5> pieces{};
    for (int type = 0; type < 5; ++type)
        pieces[static_cast<std::size_t>(type)] =
            &set->createBlock(std::make_unique<Tetromino>(set->getMaxBlockSize()), type);
    testing::warmPieceTable(*set);
    ContourStakka real(std::move(set));
    ContourStakka sim(real.getSource(), false);
    std::array<bool, 24> copy{};
    std::unique_lock<RecursiveMutex> held(sim.getLock(), std::defer_lock);
    if (holdLock) held.lock();
    int placement = 0;
    for (auto _ : state) {
        const int rot = placement % 4;
        const int mov = placement / 4 % 6;
        const Tetromino* piece = pieces[static_cast<std::size_t>(placement / 24 % 5)];
        ++placement;

        std::copy(MID_GAME_WELL.begin(), MID_GAME_WELL.end(), copy.begin());
        sim.setBlocks(copy);
        sim.setCurrentTetromino(piece);
        PlacementMoves::play(sim, rot, mov);
        benchmark::DoNotOptimize(sim.getReward());
        benchmark::DoNotOptimize(sim.getXPos());
        sim.resetXPos();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_SimulatedPlacement(benchmark::State& state) { simulatedPlacement(state, false); }
BENCHMARK(BM_SimulatedPlacement);

// The same with the caller holding the game's lock across the placement, so that every operation
// only re-enters it.
void BM_SimulatedPlacement_LockHeld(benchmark::State& state) { simulatedPlacement(state, true); }
BENCHMARK(BM_SimulatedPlacement_LockHeld);

void BM_RealLanding(benchmark::State& state) {
    ContourStakka game(seededSet());
    testing::warmPieceTable(game.getSource());
    int landing = 0;
    for (auto _ : state) {
        if (game.isDead()) game.restartStakka();
        const int rot = landing % 4;
        const int mov = landing / 4 % 6;
        ++landing;
        PlacementMoves::play(game, rot, mov);
        benchmark::DoNotOptimize(game.getReward());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RealLanding);

}  // namespace
}  // namespace stakka

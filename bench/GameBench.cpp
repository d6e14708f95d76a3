// Game engine hot paths: one simulated placement as the player makes it (about 49 per decision)
// and one real landing with its next piece, on the built well and on wider ones. Setup stays
// outside the timed loop and every piece set runs from a fixed seed.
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

// Landings on a real game of the given width, cycling through every rotation and column.
void realLanding(benchmark::State& state, int width) {
    ContourStakka game(seededSet(), width);
    testing::warmPieceTable(game.getSource());
    int landing = 0;
    for (auto _ : state) {
        if (game.isDead()) game.restartStakka();
        const int rot = landing % 4;
        const int mov = landing / 4 % width;
        ++landing;
        PlacementMoves::play(game, rot, mov);
        benchmark::DoNotOptimize(game.getReward());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_RealLanding(benchmark::State& state) { realLanding(state, ContourStakka::FULLWIDTH); }
BENCHMARK(BM_RealLanding);

// The same on wider wells (the argument is the width), which take the engine's general path; the
// reference is BM_RealLanding of the same run.
void BM_RealLanding_Wide(benchmark::State& state) {
    realLanding(state, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_RealLanding_Wide)->Arg(8)->Arg(10);

}  // namespace
}  // namespace stakka

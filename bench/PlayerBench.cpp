// Cost of the player's decisions: one respond on a game in progress, on the built well and on wider
// wells (sub-wells of six columns, or a table of the whole well), and whole games through the
// training loop, which is what the training script spends its time on.
#include <benchmark/benchmark.h>

#include "stakka/agent/ContourRLGuru.h"
#include "stakka/game/ContourStakka.h"
#include "stakka/pieces/TwoSource.h"
#include "support/PlayerHarness.h"

namespace stakka {
namespace {

// Times the player's decisions, a finished game revived outside the timing.
void timeDecisions(benchmark::State& state, ContourRLGuru& player) {
    for (auto _ : state) {
        player.respond();
        if (player.isDeceased()) {
            state.PauseTiming();
            player.revive();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Respond_MidGame(benchmark::State& state) {
    testing::ScratchDirectory scratch;
    auto game = testing::seededGame(42);
    ContourRLGuru player(*game, testing::seededPlayer(7));
    for (int i = 0; i < 2000; ++i) player.respond();  // a learned, mid-game table and well
    timeDecisions(state, player);
}
BENCHMARK(BM_Respond_MidGame);

// One decision on a well of range(0) columns by a player whose table codes range(1) columns: 6,
// the built player's sub-wells (range(0) - 5 of them, no learning), or the well's own width.
void BM_Respond_WideWell(benchmark::State& state) {
    testing::ScratchDirectory scratch;
    auto set = std::make_unique<TwoSource>();
    set->seed(42);
    ContourStakka game(std::move(set), static_cast<int>(state.range(0)));
    PlayerSettings settings = testing::seededPlayer(7);
    settings.codedWidth = static_cast<int>(state.range(1));
    ContourRLGuru player(game, settings);
    for (int i = 0; i < 2000; ++i) player.respond();  // a game in progress
    timeDecisions(state, player);
    state.counters["sub_wells"] = player.REDUCEDFULL;
}
BENCHMARK(BM_Respond_WideWell)->Args({8, 6})->Args({10, 6})->Args({7, 7})->Args({8, 8});

void BM_Train_OneGame(benchmark::State& state) {
    testing::ScratchDirectory scratch;
    auto game = testing::seededGame(42);
    ContourRLGuru player(*game, testing::seededPlayer(7));
    for (auto _ : state) player.train(1);
    state.SetItemsProcessed(state.iterations() * ContourStakka::TETROMINOLIMIT);
    state.SetLabel("items are decisions");
}
BENCHMARK(BM_Train_OneGame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace stakka

// Cost of the player's decisions: one respond on a game in progress, and whole games through the
// training loop, which is what the training script spends its time on.
#include <benchmark/benchmark.h>

#include "stakka/agent/ContourRLGuru.h"
#include "stakka/game/ContourStakka.h"
#include "support/PlayerHarness.h"

namespace stakka {
namespace {

void BM_Respond_MidGame(benchmark::State& state) {
    testing::ScratchDirectory scratch;
    auto game = testing::seededGame(42);
    ContourRLGuru player(*game, testing::seededPlayer(7));
    for (int i = 0; i < 2000; ++i) player.respond();  // a learned, mid-game table and well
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
BENCHMARK(BM_Respond_MidGame);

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

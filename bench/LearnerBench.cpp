// Cost of the learners on the transition table: whole games of 10000 landings, each landing a
// choice among the candidates of (code, piece) and an update, for every learner at width 6 and the
// average-cost learner on wider wells. Items are landings, so items per second are landings a
// second, to be set against BM_Train_OneGame (the built player's decisions, PlayerBench.cpp).
#include <benchmark/benchmark.h>

#include <map>

#include "stakka/analysis/TransitionTables.h"
#include "stakka/game/ContourStakka.h"
#include "stakka/learn/LearnerCatalog.h"
#include "stakka/learn/TableTrainingRun.h"

namespace stakka {
namespace {

// One learner's games, exploring and learning as in the middle of the exploring games.
void timeGames(benchmark::State& state, LearnerSettings::Learner learner, int width) {
    TrainingRun::Settings settings;
    settings.seed = 42;
    settings.width = width;
    settings.learner.learner = learner;
    if (learner == LearnerSettings::Learner::playerTable) settings.player.codedWidth = width;
    const TransitionTable& table = TransitionTables::shared().of(width);
    TableTrainingRun run(settings, table, LearnerCatalog::make(settings, table));
    run.tableLearner().startGame(true, 0.3, true);
    (void)run.playGame();  // a table that has seen a game
    for (auto _ : state) benchmark::DoNotOptimize(run.playGame());
    state.SetItemsProcessed(state.iterations() * ContourStakka::TETROMINOLIMIT);
    state.SetLabel("items are landings");
}

void BM_LearnerGame(benchmark::State& state) {
    timeGames(state, static_cast<LearnerSettings::Learner>(state.range(0)),
              static_cast<int>(state.range(1)));
    state.counters["learner"] = static_cast<double>(state.range(0));
}
// The learners in the order of LearnerSettings::Learner from 1 (player-table) to 5
// (differential-td), at width 6; then the average-cost learner and the twin on 8 columns.
BENCHMARK(BM_LearnerGame)
    ->Args({1, 6})
    ->Args({2, 6})
    ->Args({3, 6})
    ->Args({4, 6})
    ->Args({5, 6})
    ->Args({5, 8})
    ->Args({1, 8})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace stakka

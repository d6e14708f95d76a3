// The exact solution's transition table: every placement of every piece on every board code of a
// well, played through the engine on one thread (the argument is the width). Items are the
// placements tried, four rotations at every column per code and piece. And the exact evaluation
// of one value table of coded width 6 on a well of the argument's width (by sub-wells when it is
// wider): the frozen policy rated over the codes it reaches and solved, on one thread, the tables
// built beforehand. Items are tables.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "stakka/agent/ContourRLGuru.h"
#include "stakka/analysis/AverageCostSolver.h"
#include "stakka/analysis/PlacementSimulator.h"
#include "stakka/analysis/ValueTablePolicy.h"
#include "stakka/game/ContourStakka.h"

namespace stakka {
namespace {

void BM_TableBuild_OneThread(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    PlacementSimulator simulator(width);
    for (auto _ : state) {
        const TransitionTable table = simulator.build(1);
        benchmark::DoNotOptimize(table.size());
    }
    state.SetItemsProcessed(state.iterations() * simulator.codes() * simulator.types() *
                            simulator.mostCandidates());
}
BENCHMARK(BM_TableBuild_OneThread)->Arg(6)->Arg(7)->Unit(benchmark::kMillisecond);

void BM_EvaluateTable_CodedSix(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const TransitionTable well = PlacementSimulator(width).build();
    const TransitionTable coded = PlacementSimulator(6).build();
    // Uniform values in [0, 1), as a fresh player fills its table, from a fixed seed.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::vector<double> values(static_cast<std::size_t>(ContourRLGuru::tableEntries(6, 5)));
    for (double& value : values) value = uniform(random);
    AverageCostSolver::Settings settings;
    settings.horizon = ContourStakka::TETROMINOLIMIT;
    settings.threads = 1;
    for (auto _ : state) {
        const ValueTablePolicy frozen(width, coded, values);
        const auto result = AverageCostSolver(well, settings).evaluate(frozen.policy(well));
        benchmark::DoNotOptimize(result.horizonScore);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvaluateTable_CodedSix)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace stakka

// The exact solution's transition table: every placement of every piece on every board code of a
// well, played through the engine on one thread (the argument is the width). Items are the
// placements tried, four rotations at every column per code and piece.
#include <benchmark/benchmark.h>

#include "stakka/analysis/PlacementSimulator.h"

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

}  // namespace
}  // namespace stakka

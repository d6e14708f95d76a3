// One table, three solver runs.
#include "stakka/analysis/GameAnalysis.h"

#include "stakka/analysis/PlacementSimulator.h"

namespace stakka {

namespace {
TransitionTable builtGame() {
    PlacementSimulator simulator;
    return simulator.build();
}
}  // namespace

GameAnalysis::GameAnalysis(const AverageCostSolver::Settings& settings)
    : transitions(builtGame()),
      best(AverageCostSolver(transitions, settings).optimal()),
      fewestRowsNow(AverageCostSolver(transitions, settings).evaluate(Policy::myopic(transitions))),
      uniform(AverageCostSolver(transitions, settings).evaluate(Policy::uniform(transitions))) {}

}  // namespace stakka

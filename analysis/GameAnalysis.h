// The figures a run is compared with: the built game's transition table, played through
// the engine, and the solver's answer for the optimal policy, the myopic rule (fewest rows removed
// by the current landing, the first candidate on ties) and the uniformly random choice.
#pragma once

#include "stakka/analysis/AverageCostSolver.h"
#include "stakka/analysis/TransitionTable.h"

namespace stakka {

class GameAnalysis {
  public:
    // Builds the table through the engine and solves all three; throws what the solver throws.
    explicit GameAnalysis(const AverageCostSolver::Settings& settings);

    const TransitionTable& table() const { return transitions; }
    // Board codes reachable from the start code by any play.
    int reachableCodes() const { return static_cast<int>(best.reachable.size()); }
    const AverageCostSolver::Result& optimum() const { return best; }
    const AverageCostSolver::Result& myopic() const { return fewestRowsNow; }
    const AverageCostSolver::Result& random() const { return uniform; }

  private:
    TransitionTable transitions;
    AverageCostSolver::Result best;
    AverageCostSolver::Result fewestRowsNow;
    AverageCostSolver::Result uniform;
};

}  // namespace stakka

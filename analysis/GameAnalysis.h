// The figures a run is compared with: a well's transition table, played through the engine, and
// the solver's answer for the optimal policy, the myopic rule (fewest rows removed by the current
// landing, the first candidate on ties) and the uniformly random choice. Every width from
// ContourStakka::MINFULLWIDTH to MAXFULLWIDTH has its own table and its own optimum.
#pragma once

#include "stakka/analysis/AverageCostSolver.h"
#include "stakka/analysis/TransitionTable.h"
#include "stakka/game/ContourStakka.h"

namespace stakka {

class GameAnalysis {
  public:
    // Builds the table of a well width columns wide through the engine, on settings.threads
    // threads, and solves all three. Throws std::invalid_argument for a width outside the
    // engine's range, and what the solver throws.
    explicit GameAnalysis(const AverageCostSolver::Settings& settings,
                          int width = ContourStakka::FULLWIDTH);

    int width() const { return columns; }
    const TransitionTable& table() const { return transitions; }
    // Board codes reachable from the start code by any play.
    int reachableCodes() const { return static_cast<int>(best.reachable.size()); }
    const AverageCostSolver::Result& optimum() const { return best; }
    const AverageCostSolver::Result& myopic() const { return fewestRowsNow; }
    const AverageCostSolver::Result& random() const { return uniform; }
    // Seconds spent building the table and solving the three policies.
    double tableSeconds() const { return building; }
    double solveSeconds() const { return solving; }

  private:
    int columns;
    double building = 0.0;
    double solving = 0.0;
    TransitionTable transitions;
    AverageCostSolver::Result best;
    AverageCostSolver::Result fewestRowsNow;
    AverageCostSolver::Result uniform;
};

}  // namespace stakka

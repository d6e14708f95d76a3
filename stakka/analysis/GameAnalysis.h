// The figures a run is compared with: a well's transition table, played through the engine once,
// and the solver's answer for the optimal policy, the myopic rule (fewest rows removed by the
// current landing, the first candidate on ties) and the uniformly random choice. Every width from
// ContourStakka::MINFULLWIDTH to MAXFULLWIDTH has its own table and its own optimum. The optimum
// comes twice: as the best that play aware of the game's end could reach (the value of the finite
// game, whose best choice may change as its last landings approach) and as the exact figure of
// the stationary policy that is optimal in the long run (what a fixed placement rule, and so the
// returned policy, scores). Any other policy, or the frozen policy of a value table, is evaluated
// exactly over the same table; a table of a narrower coded width rates the well by sub-wells, and
// the transition table of its width is built the first time one is evaluated, once.
#pragma once

#include <optional>
#include <span>

#include "stakka/analysis/AverageCostSolver.h"
#include "stakka/analysis/TransitionTable.h"
#include "stakka/analysis/TransitionTables.h"
#include "stakka/game/ContourStakka.h"

namespace stakka {

class GameAnalysis {
  public:
    // Builds the table of a well width columns wide through the engine, on settings.threads
    // threads, and solves all three. Throws std::invalid_argument for a width outside the
    // engine's range, std::runtime_error with TransitionTables::memoryProblem's line when the
    // memory this process may still take cannot hold it (or an allocation fails all the same),
    // and what the solver throws.
    explicit GameAnalysis(const AverageCostSolver::Settings& settings,
                          int width = ContourStakka::FULLWIDTH);
    GameAnalysis(const GameAnalysis&) = delete;
    // The solver's settings for a game of horizon landings (by default the built game's length) on
    // a well of width columns: the built well's table on the calling thread (a few hundredths of a
    // second), a wider one on every core.
    static AverageCostSolver::Settings settingsFor(
        int width, double tolerance = AverageCostSolver::Settings{}.tolerance,
        int horizon = ContourStakka::TETROMINOLIMIT);

    GameAnalysis& operator=(const GameAnalysis&) = delete;

    int width() const { return columns; }
    const TransitionTable& table() const { return transitions; }
    const AverageCostSolver::Settings& settings() const { return solverSettings; }
    // Board codes reachable from the start code by any play.
    int reachableCodes() const { return static_cast<int>(best.reachable.size()); }
    // The optimum of the finite game: its horizonScore is the best play aware of the end can do;
    // its policy is the stationary optimal policy.
    const AverageCostSolver::Result& optimum() const { return best; }
    // That stationary policy evaluated: its exact score and the codes it reaches.
    const AverageCostSolver::Result& stationaryOptimum() const { return bestStationary; }
    const AverageCostSolver::Result& myopic() const { return fewestRowsNow; }
    const AverageCostSolver::Result& random() const { return uniform; }
    // Seconds spent building the table and solving the policies.
    double tableSeconds() const { return building; }
    double solveSeconds() const { return solving; }

    // The policy, over the table. Throws std::invalid_argument as the solver does.
    AverageCostSolver::Result evaluate(const Policy& policy) const;
    // The frozen greedy policy of a value table (ValueTablePolicy) on this well, of the coded
    // width its length gives or, when given, of codedWidth. Throws std::invalid_argument with
    // ValueTablePolicy::problem's line for a table that does not fit the well. Safe to call from
    // several threads at once; the solver runs on `threads` threads (0: one per processor; by
    // default the analysis's own setting), which change nothing in the result.
    AverageCostSolver::Result evaluateTable(std::span<const double> values,
                                            std::optional<int> codedWidth = std::nullopt,
                                            std::optional<int> threads = std::nullopt) const;
    // The transition table of a well of codedWidth columns (6 to this one's width): this table for
    // the well's own width, otherwise one built on first use and kept (std::runtime_error when the
    // memory cannot hold it, as TransitionTables::build). Safe from several threads.
    const TransitionTable& codedTable(int codedWidth) const;

  private:
    int columns;
    AverageCostSolver::Settings solverSettings;
    double building = 0.0;
    double solving = 0.0;
    TransitionTable transitions;
    AverageCostSolver::Result best;
    AverageCostSolver::Result bestStationary;
    AverageCostSolver::Result fewestRowsNow;
    AverageCostSolver::Result uniform;
    // The tables of narrower coded widths, built on first use (the store has its own lock).
    mutable TransitionTables codedTables;
};

}  // namespace stakka

// Relative value iteration on a transition table whose piece types arrive uniformly and
// independently. Iteration n computes exactly the expected rows removed in n landings from every
// board code (the value of the finite game with n pieces to go), kept relative to the start code;
// the spread of one iteration's increments bounds the long-run rate from both sides, and it also
// bounds every later increment, which turns a converged iteration into a bound on any longer game.
#pragma once

#include <vector>

#include "stakka/analysis/Policy.h"
#include "stakka/analysis/TransitionTable.h"

namespace stakka {

class AverageCostSolver {
  public:
    struct Settings {
        double tolerance = 1e-9;     // stop once the increments spread no more than this
        int horizon = 10000;         // landings of the game whose expected score is reported
        int maxIterations = 100000;  // stop here even without convergence
        int start = 0;               // board code the game starts from (0: the empty well)
        // Threads that share each backup of a large table (0: one per processor); the result is
        // the same for every count, and small tables are backed up on the calling thread alone.
        int threads = 0;
    };

    struct Result {
        double gainLow = 0.0;  // the long-run rows per landing lie in [gainLow, gainHigh]
        double gainHigh = 0.0;
        double horizonScore = 0.0;  // expected rows removed in a game of horizon landings
        double horizonError = 0.0;  // bound on |horizonScore - exact value|; 0 when exact
        int iterations = 0;
        bool converged = false;              // gainHigh - gainLow <= tolerance
        std::vector<int> reachable;          // board codes the iteration ran over, ascending
        std::vector<double> relativeValues;  // per board code, relative to start; 0 if unreached
        Policy policy;                       // the optimal policy found, or the policy evaluated

        double gain() const { return 0.5 * (gainLow + gainHigh); }
        double gainError() const { return 0.5 * (gainHigh - gainLow); }
    };

    // The table must outlive the solver. Throws std::invalid_argument for a start outside it.
    AverageCostSolver(const TransitionTable& table, Settings settings);

    // The policy with the lowest long-run rate, over the codes reachable by any play. Throws
    // std::invalid_argument when a reachable code has a piece type without candidates.
    Result optimal() const;
    // The given policy, over the codes it reaches. Throws as optimal does.
    Result evaluate(const Policy& policy) const;

  private:
    enum class Backup { Minimum, Mean };
    Result iterate(const std::vector<int>& states, const Policy& policy, Backup backup) const;

    const TransitionTable& table;
    Settings settings;
};

}  // namespace stakka

// `stakka optimum [--width W]`: solves the game of a well W columns wide (6 as built, up to 10)
// exactly and prints, for the optimal stationary policy, the myopic rule and uniformly random
// choice, the long-run rows per landing, the exact expected score of one game from the empty well
// and the board codes each reaches, then the best that play aware of the game's end could reach,
// with the solver's iterations and error bounds, the time taken and the peak memory.
#pragma once

#include "stakka/analysis/AverageCostSolver.h"
#include "stakka/cli/Command.h"

namespace stakka {

class OptimumCommand : public Command {
  public:
    explicit OptimumCommand(CLI::App& program);
    int run() override;

  private:
    double tolerance = AverageCostSolver::Settings{}.tolerance;
    int width;
};

}  // namespace stakka

// `stakka evaluate [--width W] TABLE... | RUN...`: the exact figures of the frozen policy of value
// tables (the player's greedy choice with exploring and learning off, ties by the player's own
// rule) on a well of W columns: the long-run rows per landing and the expected score of one game
// from the empty well, with the solver's error bound, as a multiple of that well's optimum. A
// table narrower than the well rates it by sub-wells, as the player does. A RUN is a folder that
// `stakka train --save-tables` wrote (its seed-N/table.bin files) or one seed-N folder. The
// transition table is built once for all tables.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "stakka/analysis/AverageCostSolver.h"
#include "stakka/cli/Command.h"

namespace stakka {

class EvaluateCommand : public Command {
  public:
    explicit EvaluateCommand(CLI::App& program);
    int run() override;

  private:
    // The tables the inputs name, in order; a seed of a training folder without its table is
    // said and sets failed. The line refusing the command instead: an input that does not exist
    // or names no table.
    std::optional<std::string> collect(std::vector<std::filesystem::path>& tables,
                                       bool& failed) const;
    // What the figures are, how long the analysis took and the optimum they are set against.
    void printIntroduction(double built, double optimum, int horizon) const;

    std::vector<std::string> inputs;
    double tolerance = AverageCostSolver::Settings{}.tolerance;
    int width;           // columns of the well the tables are played on
    int codedWidth = 0;  // the coded width every table must have; 0: each its own
};

}  // namespace stakka

// `stakka curve RUN...`: reads the score logs named and draws their learning curve against the
// game's exact optimum and the two simple rules, printing a short table per run.
#pragma once

#include <string>
#include <vector>

#include "stakka/report/AverageCostSolver.h"
#include "stakka/report/Command.h"

namespace stakka {

class CurveCommand : public Command {
  public:
    explicit CurveCommand(CLI::App& program);
    int run() override;

  private:
    std::vector<std::string> inputs;
    std::string output = "learning-curve.svg";
    int window = 10;
    AverageCostSolver::Settings settings;
};

}  // namespace stakka
